/*
 * Writes and reads the parameter chunk. Size and Write walk the parameters in index order, and
 * Read goes through Reader, whose every take refuses to read past the bytes left. For example,
 * parameters "gain" and "mix" give 4 + (10 + 4) + (10 + 3) = 31 bytes.
 */
#include "ParameterChunk.h"

#include <cstring>
#include <string_view>

namespace AAX_ParameterChunk {

namespace {

template <class T>
void Put(char*& out, T value)
{
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
}

class Reader {
public:
    Reader(const char* data, uint32_t size) : mData(data), mLeft(size) {}

    template <class T>
    bool Take(T& value)
    {
        // On a short buffer nothing is consumed and false is returned.
        if (mLeft < sizeof value)
            return false;
        std::memcpy(&value, mData, sizeof value);
        Skip(sizeof value);
        return true;
    }

    bool TakeText(std::string& text, std::size_t length)
    {
        if (mLeft < length)
            return false;
        text.assign(mData, length);
        Skip(length);
        return true;
    }

    uint32_t Left() const { return mLeft; }

private:
    void Skip(std::size_t bytes)
    {
        mData += bytes;
        mLeft -= static_cast<uint32_t>(bytes);
    }

    const char* mData;
    uint32_t mLeft;
};

// The fixed part of every entry: its uint16 length and its double value; the identifier adds its
// own length on top.
constexpr uint32_t kEntryMinimumSize = sizeof(uint16_t) + sizeof(double);

} // namespace

uint32_t Size(const AAX_CParameterManager& parameters)
{
    uint32_t size = sizeof(uint32_t);
    for (int32_t i = 0; i < parameters.NumParameters(); ++i)
        size += kEntryMinimumSize + static_cast<uint32_t>(std::strlen(parameters.GetParameter(i)->Identifier()));
    return size;
}

void Write(const AAX_CParameterManager& parameters, char* data)
{
    Put(data, static_cast<uint32_t>(parameters.NumParameters()));
    for (int32_t i = 0; i < parameters.NumParameters(); ++i) {
        const AAX_IParameter& parameter = *parameters.GetParameter(i);
        const std::string_view id = parameter.Identifier();
        Put(data, static_cast<uint16_t>(id.size()));
        std::memcpy(data, id.data(), id.size());
        data += id.size();
        Put(data, parameter.GetNormalizedValue());
    }
}

std::optional<Values> Read(const char* data, uint32_t size)
{
    Reader reader(data, size);
    uint32_t count = 0;
    // Counts that could not fit are refused before reserve allocates: with 31 bytes, 27 remain
    // after the count, so at most 27 / 10 = 2 entries are possible and a count of 3 fails.
    if (data == nullptr || !reader.Take(count) || count > reader.Left() / kEntryMinimumSize)
        return std::nullopt;
    Values values;
    values.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t length = 0;
        std::string id;
        double value = 0.0;
        if (!reader.Take(length) || !reader.TakeText(id, length) || !reader.Take(value))
            return std::nullopt;
        values.emplace_back(std::move(id), value);
    }
    // Any bytes after the last entry make the whole chunk invalid.
    if (reader.Left() != 0)
        return std::nullopt;
    return values;
}

} // namespace AAX_ParameterChunk
