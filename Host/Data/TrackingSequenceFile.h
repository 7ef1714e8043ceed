#pragma once

#include <memory>
#include <string>

namespace Kestrova {

class TrackingSequence;

/// Tracking sequences as text files: one pose per line, the 16 entries of its
/// 4x4 matrix row by row, optionally preceded by a time stamp in milliseconds
/// (17 numbers). Blank lines and lines starting with '#' are skipped.
namespace TrackingSequenceFile {

/// The sequence named after the file, or null with the reason (file, line) in `error`.
std::unique_ptr<TrackingSequence> read(const std::string& path, std::string& error);
/// Writes every pose in world coordinates with its time stamp; false with the reason in `error`.
bool write(const TrackingSequence& sequence, const std::string& path, std::string& error);

}  // namespace TrackingSequenceFile
}  // namespace Kestrova
