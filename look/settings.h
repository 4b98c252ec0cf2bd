// The Settings block: 764 bytes of BoundedStrings, the program's whole
// configuration. It is initialised data in a section of its own in the
// executable, so the values stored in the program file are the values the
// program starts with; SaveSettings (config/) writes it back into that file.
// It sits in look/ because every screen reads it: the colours, the sweeps,
// the templates, the default upload directory.
#pragma once

#include <cstdint>
#include <string>

#include "screen/bounded_string.h"

struct UserProtocol {
  BoundedString<7> Name;      // menu name (6 typed in the forms)
  BoundedString<62> Command;  // command template; "^" marks the file name
};

struct SettingsBlock {
  BoundedString<2> SoundAlarm;         // "Y"/"N": completion alarm
  BoundedString<2> MonochromeDisplay;  // "Y", "N" or empty (the display decides)
  BoundedString<2> WindowWhistles;     // "Y"/"N": sweeps
  BoundedString<70> ZmodemUploadCommand;
  BoundedString<70> YmodemUploadCommand;
  UserProtocol UploadProtocols[3];
  BoundedString<44> DefaultUploadDirectory;
  BoundedString<70> ZmodemDownloadCommand;
  BoundedString<70> YmodemDownloadCommand;
  UserProtocol DownloadProtocols[3];
};
static_assert(sizeof(SettingsBlock) == 764, "the stored layout is 764 bytes");

constexpr const char* SettingsSectionName = ".porthaul_settings";

// The one instance, in its own section of the executable.
extern SettingsBlock Settings;

// Clamps every length byte to its field's capacity (a damaged file).
void ClampSettings(SettingsBlock& block);
// The block with the defaults of a freshly built program.
SettingsBlock DefaultSettings();
