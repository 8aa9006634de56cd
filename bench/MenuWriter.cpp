// The yardstick of the first-paint benchmark: a program that only writes the
// bytes of a recorded first menu to its standard output and exits, as fast
// as a process can start and paint.
// Run: MenuWriter FILE
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MenuWriter FILE\n");
    return 2;
  }
  int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // A menu is some kilobytes: read whole, written in one go, as the program
  // sends a frame with one write.
  static char bytes[1 << 20];
  std::size_t size = 0;
  for (ssize_t n; (n = ::read(fd, bytes + size, sizeof bytes - size)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    size += static_cast<std::size_t>(n);
  }
  // On a terminal the bytes go out as they are, as the program sets it: no
  // CR added before a line feed, no echo of what the far side answers.
  termios mode{};
  if (::tcgetattr(1, &mode) == 0) {
    ::cfmakeraw(&mode);
    ::tcsetattr(1, TCSANOW, &mode);
  }
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(1, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}
