#include "look/settings.h"

namespace {

template <int Capacity>
constexpr BoundedString<Capacity> Stored(const char* text) {
  BoundedString<Capacity> field{};
  int length = 0;
  while (text[length] != '\0' && length < Capacity) {
    field.Chars[length] = text[length];
    ++length;
  }
  field.Length = static_cast<uint8_t>(length);
  return field;
}

constexpr SettingsBlock Defaults() {
  SettingsBlock block{};
  block.SoundAlarm = Stored<2>("Y");
  block.MonochromeDisplay = Stored<2>("");
  block.WindowWhistles = Stored<2>("Y");
  block.ZmodemUploadCommand = Stored<70>("DSZ sz -r ^");
  block.YmodemUploadCommand = Stored<70>("DSZ sb -k ^");
  block.UploadProtocols[0] = {Stored<7>("Xmodem"), Stored<62>("DSZ sx ^")};
  block.UploadProtocols[1] = {Stored<7>("Jmodem"), Stored<62>("JMODEM S1 ^")};
  block.UploadProtocols[2] = {Stored<7>("Kmodem"), Stored<62>("DSZ sx -k ^")};
  block.DefaultUploadDirectory = Stored<44>("");
  block.ZmodemDownloadCommand = Stored<70>("DSZ rz -r");
  block.YmodemDownloadCommand = Stored<70>("DSZ rb");
  block.DownloadProtocols[0] = {Stored<7>("Xmodem"), Stored<62>("DSZ rx ^")};
  block.DownloadProtocols[1] = {Stored<7>("Jmodem"), Stored<62>("JMODEM R1 ^")};
  block.DownloadProtocols[2] = {Stored<7>("Kmodem"), Stored<62>("DSZ rx -c ^")};
  return block;
}

}  // namespace

// Initialised data in a section of its own: the saved values live here in the
// program file. "used" keeps the linker from dropping it. The section holds
// the block alone in every build: clang's AddressSanitizer would put red
// zones after it (GCC's leaves variables in named sections alone).
#if defined(__clang__)
#define PORTHAUL_NO_RED_ZONES __attribute__((no_sanitize("address")))
#else
#define PORTHAUL_NO_RED_ZONES
#endif
__attribute__((section(".porthaul_settings"), used)) PORTHAUL_NO_RED_ZONES SettingsBlock Settings =
    Defaults();

SettingsBlock DefaultSettings() { return Defaults(); }

void ClampSettings(SettingsBlock& block) {
  block.SoundAlarm.Clamp();
  block.MonochromeDisplay.Clamp();
  block.WindowWhistles.Clamp();
  block.ZmodemUploadCommand.Clamp();
  block.YmodemUploadCommand.Clamp();
  block.DefaultUploadDirectory.Clamp();
  block.ZmodemDownloadCommand.Clamp();
  block.YmodemDownloadCommand.Clamp();
  for (int i = 0; i < 3; ++i) {
    block.UploadProtocols[i].Name.Clamp();
    block.UploadProtocols[i].Command.Clamp();
    block.DownloadProtocols[i].Name.Clamp();
    block.DownloadProtocols[i].Command.Clamp();
  }
}
