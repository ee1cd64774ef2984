/*
 * A streambuf that reads a fixed byte range with pread, in chunks of 64 KiB. The logical position
 * is FBufferStart plus the get pointer's offset into the chunk. underflow moves FBufferStart past
 * the chunk it has used up and reads the next one. A seek either moves within the current chunk or
 * empties the chunk at the new start, so the next underflow reads from there. pread never moves
 * the descriptor's own offset.
 */
#include "engine/FileRangeStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fib/FIBError.h"

namespace filerange {

TFileRangeBuf::TFileRangeBuf(int fd, std::uint64_t size) : FFd(fd), FSize(size), FBuffer(1 << 16) {
    // The get area starts empty, so the first read goes through underflow at offset 0.
    setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
}

TFileRangeBuf::int_type TFileRangeBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // This adds the whole filled chunk. After a seek has emptied the buffer it adds 0. For
    // example, after a full chunk read at offset 0, the start becomes 65536.
    FBufferStart += static_cast<std::uint64_t>(egptr() - eback());
    setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
    if (FBufferStart >= FSize) return traits_type::eof();
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(FBuffer.size(), FSize - FBufferStart));
    ssize_t got;
    // A read cut short by a signal is retried rather than taken as an error.
    do got = ::pread(FFd, FBuffer.data(), want, static_cast<off_t>(FBufferStart));
    while (got < 0 && errno == EINTR);
    if (got < 0) throw EFIBError(std::string("Cannot read the file: ") + std::strerror(errno));
    // A file cut shorter since it was opened ends early; what it held is then checked as cut.
    if (got == 0) return traits_type::eof();
    setg(FBuffer.data(), FBuffer.data(), FBuffer.data() + got);
    return traits_type::to_int_type(*gptr());
}

TFileRangeBuf::pos_type TFileRangeBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                               std::ios_base::openmode which) {
    const auto current = static_cast<off_type>(FBufferStart) + (gptr() - eback());
    const off_type base = direction == std::ios_base::beg   ? 0
                          : direction == std::ios_base::cur ? current
                                                            : static_cast<off_type>(FSize);
    return seekpos(pos_type(base + offset), which);
}

TFileRangeBuf::pos_type TFileRangeBuf::seekpos(pos_type position, std::ios_base::openmode which) {
    const auto target = static_cast<off_type>(position);
    // A target equal to FSize is accepted; it is the end of the range, where the next read returns
    // eof.
    if (!(which & std::ios_base::in) || target < 0 || static_cast<std::uint64_t>(target) > FSize)
        return pos_type(off_type(-1));
    const auto start = static_cast<off_type>(FBufferStart);
    const auto filled = egptr() - eback();
    // A target at start+filled leaves gptr at egptr. The next underflow then adds filled to the
    // start, which lands exactly on the target.
    if (target >= start && target <= start + filled) {
        // Within the buffer: no read needed (tellg lands here).
        setg(eback(), eback() + (target - start), egptr());
    } else {
        FBufferStart = static_cast<std::uint64_t>(target);
        setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
    }
    return position;
}

TFileRangeStream::TFileRangeStream(int fd, std::uint64_t size) : std::istream(nullptr), FBuf(fd, size) {
    // With badbit in the exception mask, the istream rethrows the EFIBError raised in underflow
    // instead of only setting a state flag.
    rdbuf(&FBuf);
    // A read error travels on as it was raised instead of ending the stream quietly.
    exceptions(std::ios::badbit);
}

}  // namespace filerange
