// Placeholder: to be written.
#include "collect/lsi_ide_helper.h"

LSIIDEHelper::LSIIDEHelper() {}

LSIIDEHelper::~LSIIDEHelper() {}

std::string LSIIDEHelper::SpawnProcess(int, std::string) { return ""; }

std::string LSIIDEHelper::readLinuxPipe(int) { return ""; }

void LSIIDEHelper::SetPause(TPause) {}

void LSIIDEHelper::SetRunBoundSeconds(unsigned int) {}

void LSIIDEHelper::ResetSeams() {}
