#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Vantrel::UpdateManager {

// An MD5 digest fed piece by piece, through OpenSSL.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Update(std::string_view bytes);
    // Starts again from no bytes.
    void Reset();
    // The digest of every byte fed since the last reset, in lower-case hexadecimal; does not reset.
    std::string HexDigest() const;

private:
    struct Context;
    std::unique_ptr<Context> mContext;
};

} // namespace Vantrel::UpdateManager
