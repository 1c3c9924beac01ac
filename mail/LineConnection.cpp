/*
 * Reads a ByteStream through one buffer, whose unread part begins at start_, and hands the bytes
 * out as lines, dot-stuffed multi-line bodies or counted byte runs. ReadLine scans for LF and
 * leaves what follows the line for the next call. ReadMultiline and ReadBytes first use up the
 * unread part, then read chunks straight from the stream, and keep any bytes past their end in the
 * buffer for the next read. scanned_ records how much of a pending partial line has already been
 * searched. StartTls replaces the stream with a TLS one, and only when nothing is left unread.
 */
#include "mail/LineConnection.h"

#include <algorithm>

#include "mail/DotUnstuffer.h"
#include "mail/MailError.h"
#include "mail/ReasonText.h"
#include "mail/TcpStream.h"

namespace mail {
namespace {

// What is left of a connection whose TLS handshake failed.
class ClosedStream final : public ByteStream {
public:
    // Every read and write throws, so a connection whose handshake failed reports an error instead
    // of working on a null stream.
    std::size_t Read(char*, std::size_t) override { throw MailError("接続は閉じられています"); }
    void Write(std::string_view) override { throw MailError("接続は閉じられています"); }
    void Close() override {}
    [[nodiscard]] bool IsOpen() const override { return false; }
};

}  // namespace

LineConnection::LineConnection(std::unique_ptr<ByteStream> stream)
    : stream_(std::move(stream)), chunk_(std::make_unique<char[]>(kReadChunk)) {}

std::string LineConnection::ReadLine() {
    for (;;) {
        // The search starts past the bytes already known to hold no LF, so each chunk is scanned
        // only once.
        const auto lf = buffer_.find('\n', start_ + scanned_);
        // A line may hold kMaxLineLength bytes plus a CR before its LF.
        if (lf != std::string::npos && lf - start_ <= kMaxLineLength + 1) {
            std::size_t end = lf;
            if (end > start_ && buffer_[end - 1] == '\r') {
                --end;
            }
            std::string line = buffer_.substr(start_, end - start_);
            start_ = lf + 1;
            scanned_ = 0;
            return line;
        }
        // With no LF within the limit, the rest of the line cannot be told from what follows it,
        // so the connection is closed.
        if (buffer_.size() - start_ > kMaxLineLength + 1) {
            Close();
            throw MailError("サーバーが1 MiBを超える長さの行を送ってきました");
        }
        scanned_ = buffer_.size() - start_;
        // Drop what has been read before the buffer grows again.
        if (start_ > 0) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        // A read of zero bytes means the peer closed the connection; the empty append changes
        // nothing.
        const std::size_t n = stream_->Read(chunk_.get(), kReadChunk);
        buffer_.append(chunk_.get(), n);
        if (n == 0) {
            Close();
            throw MailError("サーバーが接続を閉じました");
        }
    }
}

void LineConnection::ReadMultiline(const std::function<void(std::string_view)>& sink) {
    DotUnstuffer unstuffer;
    std::string out;
    out.reserve(2 * kReadChunk);
    // First what an earlier read brought beyond the status line.
    const std::string_view buffered = std::string_view(buffer_).substr(start_);
    // Feed returns the bytes it consumed. When the terminating line lies in the buffer, start_
    // moves past it and the rest stays for ReadLine.
    const std::size_t taken = unstuffer.Feed(buffered, out);
    if (!out.empty()) {
        sink(out);
    }
    if (unstuffer.Done()) {
        start_ += taken;
        scanned_ = 0;
        return;
    }
    // The unstuffer has seen the buffered bytes without reaching the end, so later chunks go to it
    // directly.
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
    for (;;) {
        const std::size_t n = stream_->Read(chunk_.get(), kReadChunk);
        if (n == 0) {
            Close();
            throw MailError("サーバーが接続を閉じました");
        }
        out.clear();
        const std::string_view wire(chunk_.get(), n);
        const std::size_t used = unstuffer.Feed(wire, out);
        if (!out.empty()) {
            sink(out);
        }
        if (unstuffer.Done()) {
            buffer_.assign(wire.substr(used));  // the start of whatever comes next
            return;
        }
    }
}

void LineConnection::ReadBytes(std::uint64_t size,
                               const std::function<void(std::string_view)>& sink) {
    // Buffered bytes serve first: with 100 buffered and a size of 40, 40 are handed over and 60
    // stay for ReadLine.
    const std::size_t buffered = buffer_.size() - start_;
    const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(buffered, size));
    // start_ moves, so the partial-line scan must start over.
    scanned_ = 0;
    if (first > 0) {
        const std::string_view piece = std::string_view(buffer_).substr(start_, first);
        start_ += first;
        size -= first;
        sink(piece);
    }
    if (size == 0) {
        return;
    }
    buffer_.clear();
    start_ = 0;
    while (size > 0) {
        const std::size_t n = stream_->Read(chunk_.get(), kReadChunk);
        if (n == 0) {
            Close();
            throw MailError("サーバーが接続を閉じました");
        }
        // A chunk may carry the next response after the literal's last byte.
        const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(n, size));
        size -= taken;
        if (taken < n) {
            buffer_.assign(chunk_.get() + taken, n - taken);  // what comes after the bytes
        }
        sink(std::string_view(chunk_.get(), taken));
    }
}

Readiness LineConnection::WaitReadable(int timeoutMs, int wakeFd) {
    // Bytes already buffered would not make the socket readable, so they are reported first.
    if (start_ < buffer_.size()) {
        return Readiness::Readable;
    }
    return stream_->WaitReadable(timeoutMs, wakeFd);
}

void LineConnection::WriteLine(std::string_view line) {
    std::string data;
    // Line and CR LF go out in a single write.
    data.reserve(line.size() + 2);
    data.append(line);
    data.append("\r\n");
    stream_->Write(data);
}

void LineConnection::Write(std::string_view data) {
    stream_->Write(data);
}

void LineConnection::Close() {
    stream_->Close();
}

void LineConnection::StartTls(const std::string& host, const TlsOptions& options) {
    if (start_ < buffer_.size()) {
        Close();
        throw MailError("サーバー" + reason::Utf8Text(host) +
                        "がTLSの開始より前にデータを送ってきたため、接続を閉じました");
    }
    auto* tcp = dynamic_cast<TcpStream*>(stream_.get());
    if (tcp == nullptr) {
        throw MailError("TLSで保護できるのはネットワークの接続だけです");
    }
    // Ownership passes to `plain`; releasing stream_ keeps the socket from being deleted twice.
    std::unique_ptr<TcpStream> plain(tcp);
    (void)stream_.release();
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
    try {
        stream_ = std::make_unique<TlsStream>(std::move(plain), host, options);
    } catch (const MailError&) {
        // After the release stream_ would be null; a ClosedStream lets Close and IsOpen still
        // work.
        stream_ = std::make_unique<ClosedStream>();  // the socket went with the failed handshake
        throw;
    }
}

bool LineConnection::IsOpen() const {
    return stream_->IsOpen();
}

}  // namespace mail
