// Placeholder: to be written.
#include "collect/lsi_ide_helper.h"

void LSIIDEHelper::parseHex(std::string, int) {}

std::string LSIIDEHelper::getValuefromHex(int, int, int) { return ""; }

int LSIIDEHelper::axtoi(const char*) { return 0; }

void LSIIDEHelper::findEndChar(std::string&) {}

void LSIIDEHelper::checkLine(std::string&) {}

void LSIIDEHelper::chopStart(std::string&) {}
