// Table sets for the fuzzers: a sound set, different for every id, written below a
// scratch folder of the process, in memory-backed storage where the machine has it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tabscatter::fuzz {

// The file bytes of a sound table: finite, rising polar quantiles whose widest angle
// (10 to 78 degrees) grows with the storage index, so that some draws fail the cap and
// some use the last azimuth row; rising azimuth rows that differ from row to row.
std::vector<unsigned char> SoundTableBytes(int id);

// A new, empty folder of this process, removed when the process exits normally.
std::string MakeScratchDirectory(const char* purpose);

bool WriteFileBytes(const std::string& path, const unsigned char* bytes, std::size_t size);

// Writes the 35 sound tables below `directory`.
bool WriteSoundTableSet(const std::string& directory);

}  // namespace tabscatter::fuzz
