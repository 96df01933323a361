#pragma once

#include "TestCertificate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

namespace Vantrel::Testing {

// HTTPS server on 127.0.0.1 (an ephemeral port), one connection at a time. It shakes hands and answers the
// request's header at full speed, then sends `body` as TLS records (one for up to 16 KiB) whose bytes go
// out `piece` at a time, each piece `interval` after the one before: the record can only be read once its
// last byte is in. The connection closes after the last byte, or when the client has gone.
class DrippingTlsServer {
public:
    struct Drip {
        std::size_t piece = 1;
        std::chrono::milliseconds interval{0};
    };

    DrippingTlsServer(const CertificateFiles& certificate, std::string body, Drip drip);
    // Ends a drip under way at once.
    ~DrippingTlsServer();
    DrippingTlsServer(const DrippingTlsServer&) = delete;
    DrippingTlsServer& operator=(const DrippingTlsServer&) = delete;

    std::uint16_t Port() const { return mPort; }
    // Whether the bytes of a body have begun to go out.
    bool Dripping() const { return mDripping; }

private:
    void Serve();
    void Answer(int connection);
    bool SendPieces(int connection, const std::string& records);

    const std::string mBody;
    const Drip mDrip;
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> mContext;
    int mListener = -1;
    std::uint16_t mPort = 0;
    std::atomic<bool> mDripping{false};
    std::mutex mMutex;
    std::condition_variable mStopped;
    bool mStopping = false;
    int mConnection = -1; // the one being answered, shut by the destructor
    std::thread mThread;  // last: it uses everything above
};

} // namespace Vantrel::Testing
