#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mail/ByteStream.h"
#include "mail/TlsStream.h"

namespace mail {

// Lines over a byte stream, the way POP3 and SMTP speak: a line ends at
// CR LF, a bare LF is accepted too. A reply line longer than kMaxLineLength is
// an error, so a hostile server cannot make us buffer without end; message
// content goes through ReadMultiline in bounded pieces instead, whatever the
// length of its lines.
class LineConnection {
public:
    static constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;
    static constexpr std::size_t kReadChunk = 64 * 1024;

    explicit LineConnection(std::unique_ptr<ByteStream> stream);
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    // The next line without its line end. Throws MailError when the peer has
    // closed the connection or the line is too long.
    [[nodiscard]] std::string ReadLine();
    // The content of a POP3 multi-line reply up to its terminating "." line,
    // dot-stuffing removed and every line ended by CR LF, handed to `sink` in
    // pieces of at most twice kReadChunk bytes. Throws MailError when the
    // peer closes the connection before the end.
    void ReadMultiline(const std::function<void(std::string_view)>& sink);
    // Exactly `size` bytes as they come (an IMAP literal), whatever they
    // hold, handed to `sink` in pieces of at most kReadChunk bytes. Throws
    // MailError when the peer closes the connection before the last byte.
    void ReadBytes(std::uint64_t size, const std::function<void(std::string_view)>& sink);
    // Waits as ByteStream::WaitReadable does; bytes already buffered make
    // the connection readable at once.
    [[nodiscard]] Readiness WaitReadable(int timeoutMs, int wakeFd);
    // Sends `line` and CR LF.
    void WriteLine(std::string_view line);
    // Sends bytes as they are (lines already ended).
    void Write(std::string_view data);
    void Close();
    [[nodiscard]] bool IsOpen() const;
    // Puts TLS under the connection once the server has agreed to STLS or
    // STARTTLS (see TlsStream for the checks). Bytes the server sent after
    // that reply arrived in the clear, yet would be read as if they came
    // over TLS: with any such bytes waiting the upgrade is refused and the
    // connection closed. Only a connection over a TcpStream can be upgraded.
    void StartTls(const std::string& host, const TlsOptions& options);

private:
    std::unique_ptr<ByteStream> stream_;
    std::unique_ptr<char[]> chunk_;  // what one read brings
    std::string buffer_;
    std::size_t start_ = 0;    // first unread byte of buffer_
    std::size_t scanned_ = 0;  // bytes from start_ known to hold no LF
};

}  // namespace mail
