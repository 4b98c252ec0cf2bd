// What DSZ costs beside lrzsz alone, as figures:
// - the processor time of a 50 MB Zmodem upload (DSZ sz to a plain rz over
//   pipes): plain sz alone, DSZ with its sz, and so DSZ's own share; with
//   --old-dsz the same for another build of DSZ, side by side;
// - the tail of a download: DSZ rz on a pseudo-terminal receiving from a
//   plain sz, 20 runs, the time from the sender's end (its closing "OO" is
//   the last it sends) to DSZ's end, and how many runs took over 0.2 s.
//
//   dsz_cost --dsz PATH [--old-dsz PATH] [--megabytes N] [--runs N]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string Dsz;
  std::string OldDsz;
  int Megabytes = 50;
  int Runs = 20;
};

pid_t Start(const std::vector<std::string>& words, const std::string& directory, int input, int output) {
  pid_t child = fork();
  if (child != 0) return child;
  if (chdir(directory.c_str()) != 0) _exit(126);
  dup2(input, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  if (getenv("DSZ_COST_ERRORS") == nullptr) {
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
  }
  for (int fd = 3; fd < 64; ++fd) close(fd);
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// The processor time of a process that has ended but is not yet reaped
// (its own, and that of the children it reaped), from /proc/PID/stat.
struct Cpu {
  double Own = -1;
  double Children = -1;
};

Cpu CpuOfEnded(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t name = text.rfind(')');
  if (name == std::string::npos) return {};
  std::istringstream fields(text.substr(name + 2));
  std::string field;
  double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  long long values[4] = {};
  for (int i = 3; i <= 17 && fields >> field; ++i)
    if (i >= 14) values[i - 14] = std::atoll(field.c_str());
  return {static_cast<double>(values[0] + values[1]) / ticks,
          static_cast<double>(values[2] + values[3]) / ticks};
}

// The sender (words) in send/, a plain rz in receive/, joined by pipes; the
// sender's processor time, its own and its children's.
Cpu UploadCpu(const std::vector<std::string>& sender, const fs::path& root) {
  fs::remove_all(root / "receive");
  fs::create_directories(root / "receive");
  int toReceiver[2], toSender[2];
  if (pipe(toReceiver) != 0 || pipe(toSender) != 0) return {};
  pid_t receiver = Start({"rz", "-E"}, (root / "receive").string(), toReceiver[0], toSender[1]);
  pid_t sending = Start(sender, (root / "send").string(), toSender[0], toReceiver[1]);
  for (int fd : {toReceiver[0], toReceiver[1], toSender[0], toSender[1]}) close(fd);
  siginfo_t ended{};
  waitid(P_PID, static_cast<id_t>(sending), &ended, WEXITED | WNOWAIT);
  Cpu cpu = CpuOfEnded(sending);
  int status = 0;
  waitpid(sending, &status, 0);
  waitpid(receiver, &status, 0);
  return cpu;
}

// The median of three uploads.
Cpu MedianUploadCpu(const std::vector<std::string>& sender, const fs::path& root) {
  std::vector<Cpu> runs;
  for (int run = 0; run < 3; ++run) runs.push_back(UploadCpu(sender, root));
  std::sort(runs.begin(), runs.end(), [](const Cpu& a, const Cpu& b) { return a.Own < b.Own; });
  return runs[1];
}

// Copies bytes from one descriptor to another until either ends.
void Copy(int from, int to) {
  char bytes[16384];
  for (ssize_t count; (count = read(from, bytes, sizeof bytes)) > 0;)
    for (ssize_t done = 0; done < count;) {
      ssize_t wrote = write(to, bytes + done, static_cast<size_t>(count - done));
      if (wrote <= 0) return;
      done += wrote;
    }
}

// One download: DSZ rz on a pseudo-terminal, a plain sz on pipes, the bench
// relaying between them; seconds from the sender's end to DSZ's.
double DownloadTail(const std::string& dsz, const fs::path& root) {
  fs::remove_all(root / "receive");
  fs::create_directories(root / "receive");
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  int toSender[2], fromSender[2];
  if (pipe(toSender) != 0 || pipe(fromSender) != 0) return -1;
  pid_t receiver = Start({dsz, "rz"}, (root / "receive").string(), slave, slave);
  pid_t sender = Start({"sz", "small.bin"}, (root / "send").string(), toSender[0], fromSender[1]);
  for (int fd : {slave, toSender[0], fromSender[1]}) close(fd);
  std::thread up([&] { Copy(master, toSender[1]); });
  std::thread down([&] { Copy(fromSender[0], master); });
  Clock::time_point senderEnd{}, receiverEnd{};
  for (int left = 2; left > 0; --left) {
    int status = 0;
    pid_t ended = waitpid(-1, &status, 0);
    if (ended == sender) senderEnd = Clock::now();
    if (ended == receiver) receiverEnd = Clock::now();
    if (ended == receiver && senderEnd == Clock::time_point{}) kill(sender, SIGTERM);  // it waits in vain
  }
  close(toSender[1]);  // ends the up copy once DSZ is gone (master reads fail)
  close(master);
  up.join();
  down.join();
  close(fromSender[0]);
  return std::chrono::duration<double>(receiverEnd - senderEnd).count();
}

void MakeFile(const fs::path& path, size_t bytes) {
  std::mt19937 random(5);
  std::string data(bytes, '\0');
  for (char& c : data) c = static_cast<char>(random() & 0xFF);
  std::ofstream(path, std::ios::binary) << data;
}

void PrintUpload(const Options& options, const fs::path& root) {
  Cpu alone = MedianUploadCpu({"sz", "big.bin"}, root);
  Cpu through = MedianUploadCpu({options.Dsz, "sz", "big.bin"}, root);
  std::printf("DSZ upload of %d MB (median of 3): cpu of plain sz %.2f s; DSZ's own %.2f s, its sz %.2f s\n",
              options.Megabytes, alone.Own, through.Own, through.Children);
  if (options.OldDsz.empty()) return;
  Cpu old = MedianUploadCpu({options.OldDsz, "sz", "big.bin"}, root);
  std::printf("  beside %s: its own %.2f s, its sz %.2f s; this DSZ's own is %.2f times that\n",
              options.OldDsz.c_str(), old.Own, old.Children, old.Own > 0 ? through.Own / old.Own : 0.0);
}

void PrintTails(const Options& options, const fs::path& root) {
  std::vector<double> tails;
  for (int run = 0; run < options.Runs; ++run) tails.push_back(DownloadTail(options.Dsz, root));
  std::sort(tails.begin(), tails.end());
  int slow =
      static_cast<int>(std::count_if(tails.begin(), tails.end(), [](double tail) { return tail > 0.2; }));
  std::printf(
      "DSZ download end after the sender's \"OO\", %d runs on a pseudo-terminal: median %.3f s, longest %.3f "
      "s, "
      "%d over 0.2 s\n",
      options.Runs, tails[tails.size() / 2], tails.back(), slow);
}

}  // namespace

int main(int argumentCount, char** arguments) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options;
  for (int i = 1; i + 1 < argumentCount; i += 2) {
    std::string option = arguments[i], value = arguments[i + 1];
    if (option == "--dsz") options.Dsz = fs::absolute(value).string();
    else if (option == "--old-dsz") options.OldDsz = fs::absolute(value).string();
    else if (option == "--megabytes") options.Megabytes = std::atoi(value.c_str());
    else if (option == "--runs") options.Runs = std::atoi(value.c_str());
  }
  if (options.Dsz.empty() || options.Runs < 1) {
    std::fputs("usage: dsz_cost --dsz PATH [--old-dsz PATH] [--megabytes N] [--runs N]\n", stderr);
    return 2;
  }
  if (std::system("command -v sz >/dev/null && command -v rz >/dev/null") != 0) {
    std::puts("DSZ cost: lrzsz (sz, rz) is missing; nothing measured");
    return 0;
  }
  std::string pattern = (fs::temp_directory_path() / "dsz-cost-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  fs::path root = pattern;
  fs::create_directories(root / "send");
  MakeFile(root / "send/big.bin", static_cast<size_t>(options.Megabytes) * 1000000);
  MakeFile(root / "send/small.bin", 20000);
  PrintUpload(options, root);
  PrintTails(options, root);
  fs::remove_all(root);
  return 0;
}
