/*
 * Serializes saved chunks to a flat little-endian file and parses them back, rejecting a wrong
 * magic, a count above 64 and any id, length or data that runs past the end of the file.
 */
#include "StateFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace Vantrel::AAXHost {

namespace {

constexpr char kMagic[4] = {'A', 'A', 'X', 'S'};
// Reading rejects any file that declares more chunks than this.
constexpr uint32_t kMaxChunks = 64;

// Least significant byte first: 0x01020304 is written as the bytes 04 03 02 01.
void PutWord(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

bool TakeWord(const std::string& in, size_t& at, uint32_t& value)
{
    // Compares the bytes left instead of at+4, which relies on at never passing in.size(); every
    // caller advances at only by amounts already checked.
    if (in.size() - at < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 4;
    return true;
}

} // namespace

bool WriteStateFile(const std::string& path, const std::vector<SavedChunk>& chunks, std::string& error)
{
    std::string bytes(kMagic, sizeof kMagic);
    PutWord(bytes, static_cast<uint32_t>(chunks.size()));
    for (const SavedChunk& chunk : chunks) {
        PutWord(bytes, chunk.id);
        PutWord(bytes, static_cast<uint32_t>(chunk.data.size()));
        bytes.append(chunk.data.begin(), chunk.data.end());
    }
    std::ofstream out(path, std::ios::binary);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool ReadStateFile(const std::string& path, std::vector<SavedChunk>& chunks, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = sizeof kMagic;
    uint32_t count = 0;
    // The size test comes first so the magic comparison never reads past a short file; at already
    // points past the magic for TakeWord.
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
        !TakeWord(bytes, at, count) || count > kMaxChunks) {
        error = path + " is no state file";
        return false;
    }
    // Cleared only after the header checks pass; a file cut short further on leaves chunks holding
    // the entries read so far.
    chunks.clear();
    for (uint32_t i = 0; i < count; ++i) {
        SavedChunk chunk;
        uint32_t length = 0;
        // bytes.size() - at < length catches a length larger than what remains before any data is
        // copied.
        if (!TakeWord(bytes, at, chunk.id) || !TakeWord(bytes, at, length) || bytes.size() - at < length) {
            error = path + " is cut short";
            return false;
        }
        chunk.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        chunks.push_back(std::move(chunk));
    }
    return true;
}

} // namespace Vantrel::AAXHost
