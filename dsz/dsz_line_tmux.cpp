/*
 * Adapts the relay's reads to tmux's passthrough. The driver's output is read into less than the
 * whole buffer and then wrapped in place. The terminal's input is read into half the buffer and
 * then mended in place. EndWrappingOn writes the wrapping's close, waiting up to a second whenever
 * the descriptor would block.
 */
#include "dsz/dsz_line_tmux.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>

Flow ReadWrapped(int fd, Passing& output, TmuxWrapping& wrapping) {
  // Reading at most the smaller of both rooms leaves space for WrapInPlace to grow the bytes
  // within Bytes.
  Flow read = ReadInto(fd, output, std::min(UnwrappedRoom(sizeof output.Bytes), TmuxRoom(wrapping)));
  if (read == Flow::Moved) output.End = WrapInPlace(wrapping, output.Bytes, output.End, sizeof output.Bytes);
  return read;
}

Flow ReadMended(int fd, Passing& input, TmuxKeys& keys, TmuxWrapping& wrapping) {
  // The other half is left free for MendKeysInPlace, which may use the whole buffer.
  Flow read = ReadInto(fd, input, sizeof input.Bytes / 2);
  if (read == Flow::Moved)
    input.End = MendKeysInPlace(keys, wrapping, input.Bytes, input.End, sizeof input.Bytes);
  return read;
}

void EndWrappingOn(int fd, TmuxWrapping& wrapping) {
  std::string end;
  EndWrapping(wrapping, end);
  for (size_t at = 0; at < end.size() && fd >= 0;) {
    ssize_t count = write(fd, end.data() + at, end.size() - at);
    pollfd ready = {fd, POLLOUT, 0};
    if (count < 0 && errno == EAGAIN) poll(&ready, 1, 1000);
    else if (count < 0 && errno != EINTR) break;
    if (count > 0) at += static_cast<size_t>(count);
  }
}
