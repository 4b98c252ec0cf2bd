// A stand-in for a hostile far end, for the tests: a Zmodem sender of one
// file that says what it likes. It announces a name and a size of its
// choosing, sends as many bytes as it likes (fewer or more than it
// announced), and may fall silent in the middle of the file.
//
//   hostile_sender_stand_in NAME ANNOUNCED SENT [SILENT_AFTER]
//
// NAME is sent as it is (CR, escapes, "sub/dir/x.txt"); the file's bytes
// are 'a' to 'z' over and over. With SILENT_AFTER it sends that many bytes
// of data, then nothing more, and waits to be ended. It reads the receiver
// on standard input and writes on standard output, with CRC-16 headers and
// every control byte escaped. Status 0 once the receiver answered the
// closing ZFIN, 1 when the receiver went away first.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char ZPAD = '*';
constexpr char ZDLE = 0x18;
constexpr int ZRINIT = 1, ZFILE = 4, ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11;
constexpr char ZCRCE = 'h', ZCRCG = 'i', ZCRCW = 'k';

uint16_t Crc16(uint16_t crc, unsigned char byte) {
  crc ^= static_cast<uint16_t>(byte << 8);
  for (int bit = 0; bit < 8; ++bit)
    crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : crc << 1;
  return crc;
}

void Send(const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t count = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (count <= 0) std::exit(1);
    done += static_cast<size_t>(count);
  }
}

// Every control byte (and its high twin) escaped, as rz -e asks.
std::string Escaped(const std::string& bytes) {
  std::string escaped;
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte & 0x60) == 0) escaped += std::string(1, ZDLE) + static_cast<char>(byte ^ 0x40);
    else escaped += c;
  }
  return escaped;
}

std::string Position(long long at) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((at >> (8 * i)) & 0xFF);
  return bytes;
}

void SendBinaryHeader(int type, const std::string& position) {
  std::string header = std::string(1, static_cast<char>(type)) + position;
  uint16_t crc = 0;
  for (char c : header) crc = Crc16(crc, static_cast<unsigned char>(c));
  header += static_cast<char>(crc >> 8);
  header += static_cast<char>(crc & 0xFF);
  Send(std::string(1, ZPAD) + ZDLE + 'A' + Escaped(header));
}

void SendHexHeader(int type) {
  std::string header = std::string(1, static_cast<char>(type)) + Position(0);
  uint16_t crc = 0;
  std::string hex;
  char digits[3];
  for (char c : header) {
    crc = Crc16(crc, static_cast<unsigned char>(c));
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    hex += digits;
  }
  std::snprintf(digits, sizeof digits, "%02x", crc >> 8);
  hex += digits;
  std::snprintf(digits, sizeof digits, "%02x", crc & 0xFF);
  hex += digits;
  Send(std::string("**") + ZDLE + 'B' + hex + "\r\x8a");
}

void SendSubpacket(const std::string& data, char end) {
  uint16_t crc = 0;
  for (char c : data) crc = Crc16(crc, static_cast<unsigned char>(c));
  crc = Crc16(crc, static_cast<unsigned char>(end));
  std::string tail = {static_cast<char>(crc >> 8), static_cast<char>(crc & 0xFF)};
  Send(Escaped(data) + ZDLE + end + Escaped(tail));
}

// Reads until the receiver's hex header of the given type; false when it
// went away first.
bool AwaitHexHeader(int type) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02x", type);
  const std::string wanted = std::string("*") + ZDLE + 'B' + digits;
  std::string seen;
  char byte;
  while (read(STDIN_FILENO, &byte, 1) == 1) {
    seen += byte;
    if (seen.size() > wanted.size()) seen.erase(0, seen.size() - wanted.size());
    if (seen == wanted) return true;
  }
  return false;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  if (argumentCount < 4) {
    std::fputs("usage: hostile_sender_stand_in NAME ANNOUNCED SENT [SILENT_AFTER]\n", stderr);
    return 2;
  }
  std::string name = arguments[1];
  long long announced = std::atoll(arguments[2]), sent = std::atoll(arguments[3]);
  long long silentAfter = argumentCount > 4 ? std::atoll(arguments[4]) : -1;
  Send("rz\r");
  if (!AwaitHexHeader(ZRINIT)) return 1;
  SendBinaryHeader(ZFILE, Position(0));
  SendSubpacket(name + '\0' + std::to_string(announced) + " 0 100644" + '\0', ZCRCW);
  if (!AwaitHexHeader(ZRPOS)) return 1;
  SendBinaryHeader(ZDATA, Position(0));
  for (long long at = 0; at < sent; at += 1024) {
    long long count = sent - at < 1024 ? sent - at : 1024;
    if (silentAfter >= 0 && at >= silentAfter) {
      while (true) pause();  // silent from here on
    }
    std::string data;
    for (long long i = 0; i < count; ++i) data += static_cast<char>('a' + (at + i) % 26);
    SendSubpacket(data, at + count >= sent ? ZCRCE : ZCRCG);
  }
  SendBinaryHeader(ZEOF, Position(sent));
  if (!AwaitHexHeader(ZRINIT)) return 1;
  SendHexHeader(ZFIN);
  if (!AwaitHexHeader(ZFIN)) return 1;
  Send("OO");
  return 0;
}
