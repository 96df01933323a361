/*
 * Turns a rendered stereo take into a 16-bit PCM WAV file and into an RGB picture of its waveform.
 * WriteWav writes the 44-byte RIFF header field by field through PutLittleEndian, then the
 * interleaved frames converted by ToPcm. DrawWaveform splits the picture into two channel lanes
 * and, when the take carries automation, a strip below them. Each drawing helper spreads the
 * samples evenly over the image columns.
 */
#include "AudioFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace Vantrel::AAXHost {

namespace {

void PutLittleEndian(std::ofstream& out, uint32_t value, int bytes)
{
    // Writes the lowest `bytes` bytes of value, least significant first; for example, 0x1234 with
    // 2 bytes puts 0x34 and then 0x12.
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

int16_t ToPcm(float sample)
{
    // NaN and infinities become silence. Scaling by 32767 maps -1 to -32767, so the range is
    // symmetric and -32768 never appears; 0.5 gives 16383.5, which rounds to 16384.
    const float clipped = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
    return static_cast<int16_t>(std::lround(clipped * 32767.0f));
}

constexpr uint32_t kBackground = 0x15181e;
constexpr uint32_t kAxis = 0x3a404c;
constexpr uint32_t kWave = 0x5ad2a0;
constexpr uint32_t kAutomation = 0xf0b040;

// The lane [top, top + height) of a channel: the peak range of each column's samples.
void DrawChannel(RgbImage& image, const std::vector<float>& samples, int top, int height)
{
    const int middle = top + height / 2;
    for (int x = 0; x < image.width; ++x)
        image.Set(x, middle, kAxis);
    if (samples.empty())
        return;
    // The samples per column may be fractional: 48000 samples on 1200 columns give 40, so column 3
    // covers samples 120 to 159.
    const double perColumn = double(samples.size()) / image.width;
    for (int x = 0; x < image.width; ++x) {
        const size_t first = size_t(x * perColumn);
        // With fewer samples than columns, the range still holds one sample, and min keeps the end
        // inside the vector.
        const size_t last = std::min(samples.size(), std::max(first + 1, size_t((x + 1) * perColumn)));
        // Starting both bounds at zero makes every drawn range include the axis.
        float low = 0.0f;
        float high = 0.0f;
        for (size_t i = first; i < last; ++i) {
            low = std::min(low, samples[i]);
            high = std::max(high, samples[i]);
        }
        const auto row = [&](float value) {
            // Full scale reaches height / 2 - 2 rows from the middle, which leaves a margin; with
            // a height of 175 that is 85 rows.
            return middle - int(std::lround(std::clamp(value, -1.0f, 1.0f) * (height / 2 - 2)));
        };
        for (int y = row(high); y <= row(low); ++y)
            image.Set(x, y, kWave);
    }
}

void DrawAutomation(RgbImage& image, const std::vector<float>& lane, int top, int height)
{
    for (int x = 0; x < image.width; ++x)
        image.Set(x, top, kAxis);
    const double perColumn = double(lane.size()) / image.width;
    for (int x = 0; x < image.width; ++x) {
        // The lane must not be empty, since lane.size() - 1 would wrap; DrawWaveform calls this
        // only when there is automation.
        const float value = std::clamp(lane[std::min(lane.size() - 1, size_t(x * perColumn))], 0.0f, 1.0f);
        // Value 0 lands 3 rows above the strip's bottom and value 1 lands at top + 3. With a
        // height of 70, 0.5 gives top + 67 - 32 = top + 35.
        const int y = top + height - 3 - int(std::lround(value * (height - 6)));
        image.Set(x, y, kAutomation);
        image.Set(x, y + 1, kAutomation);
    }
}

} // namespace

bool WriteWav(const StereoTake& take, const std::string& path, std::string& error)
{
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    // Frames beyond the shorter channel are dropped.
    const size_t frames = std::min(take.left.size(), take.right.size());
    const uint32_t rate = static_cast<uint32_t>(take.sampleRate);
    const uint32_t dataBytes = static_cast<uint32_t>(frames * 4);
    out.write("RIFF", 4);
    // The RIFF size counts everything after this field: the 36 bytes of WAVE tag, fmt chunk and
    // data header, plus the sample data.
    PutLittleEndian(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2); // PCM
    PutLittleEndian(out, 2, 2); // channels
    PutLittleEndian(out, rate, 4);
    PutLittleEndian(out, rate * 4, 4);
    PutLittleEndian(out, 4, 2);
    PutLittleEndian(out, 16, 2);
    out.write("data", 4);
    PutLittleEndian(out, dataBytes, 4);
    for (size_t i = 0; i < frames; ++i) {
        // The uint16_t cast keeps the two's-complement bits, so negative samples are written as
        // their 16-bit pattern.
        PutLittleEndian(out, uint16_t(ToPcm(take.left[i])), 2);
        PutLittleEndian(out, uint16_t(ToPcm(take.right[i])), 2);
    }
    // Stream errors stick, so this one check after all the writes catches a failure at any point.
    if (!out) {
        error = "failed writing " + path;
        return false;
    }
    return true;
}

RgbImage DrawWaveform(const StereoTake& take, int width, int height)
{
    RgbImage image(width, height, kBackground);
    // For 420 rows with automation, the strip is 70 rows and each lane is 175 rows, with the strip
    // starting at row 350. Without automation, each lane gets 210 rows.
    const int automationHeight = take.automation.empty() ? 0 : height / 6;
    const int laneHeight = (height - automationHeight) / 2;
    DrawChannel(image, take.left, 0, laneHeight);
    DrawChannel(image, take.right, laneHeight, laneHeight);
    if (automationHeight > 0)
        DrawAutomation(image, take.automation, 2 * laneHeight, automationHeight);
    return image;
}

} // namespace Vantrel::AAXHost
