// Transfers, the DOS shell and the DOS command.
#pragma once

#include <cstdint>
#include <string>

void RunTransfer(int16_t direction, int16_t protocol);
void RunCommand(const std::string& commandLine);
[[noreturn]] void FinishTransfer();
void SubstituteCaret(std::string& text, const std::string& name);
void SystemItem(int16_t item);
void DosGateway();
void DosCommand();
