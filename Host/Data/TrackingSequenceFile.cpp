/*
 * Reads and writes tracking sequences as text, one pose per line: an optional time stamp, then 16
 * matrix values row by row. Blank lines and lines starting with '#' are skipped. write produces
 * lines that read accepts and replaces the file atomically.
 */
#include "Host/Data/TrackingSequenceFile.h"

#include "Host/Core/File.h"
#include "Host/Data/TrackingSequence.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <vector>

namespace Kestrova {
namespace TrackingSequenceFile {

namespace {

std::string baseName(const std::string& path)
{
	const size_t slash = path.find_last_of('/');
	std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
	const size_t dot = name.find_last_of('.');
	// Only '/' separates folders, and a leading dot is kept: "/d/run.txt" gives "run", while
	// ".hidden" stays ".hidden".
	return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::unique_ptr<TrackingSequence> read(const std::string& path, std::string& error)
{
	std::error_code status;
	// A missing path passes this check and fails at the open below.
	if (std::filesystem::exists(path, status) && !std::filesystem::is_regular_file(path, status))
	{
		// A folder opens as an empty stream; reading it would give an empty sequence.
		error = "The tracking sequence file " + path + " is not a regular file";
		return nullptr;
	}
	std::ifstream file(path);
	if (!file)
	{
		error = "Cannot open the tracking sequence file " + path;
		return nullptr;
	}
	auto sequence = std::make_unique<TrackingSequence>(baseName(path));
	std::string line;
	for (int lineNumber = 1; std::getline(file, line); ++lineNumber)
	{
		const size_t first = line.find_first_not_of(" \t\r");
		if (first == std::string::npos || line[first] == '#')
			continue;
		std::istringstream numbers(line);
		std::vector<double> values;
		for (double value; numbers >> value;)
			values.push_back(value);
		// eof is reached only when every token parsed as a number; a stray word stops extraction
		// early and fails the line.
		const bool complete = numbers.eof() && (values.size() == 16 || values.size() == 17);
		bool finite = true;
		for (double value : values)
			finite = finite && std::isfinite(value);
		if (!complete || !finite)
		{
			error = path + ":" + std::to_string(lineNumber) +
				": expected 16 finite numbers (a 4x4 pose row by row), "
				"optionally after a time stamp";
			return nullptr;
		}
		// The offset is 0 for 16 values and 1 for 17, where the first value is the time stamp.
		const size_t offset = values.size() - 16;
		Eigen::Matrix4d matrix;
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				matrix(r, c) = values[offset + static_cast<size_t>(4 * r + c)];
		// Without a stamp, the pose gets the previous stamp plus 1, or 0 for the first pose.
		if (offset == 1)
			sequence->add(matrix, values[0]);
		else
			sequence->add(matrix);
	}
	// Unlike eof or fail, bad marks a real read error rather than the normal end of the file.
	if (file.bad())
	{
		error = "Cannot read the tracking sequence file " + path;
		return nullptr;
	}
	return sequence;
}

bool write(const TrackingSequence& sequence, const std::string& path, std::string& error)
{
	std::ostringstream text;
	// Writing max_digits10 digits makes each double read back as the same value.
	text << "# time stamp (ms), then the 4x4 pose row by row\n" << std::setprecision(std::numeric_limits<double>::max_digits10);
	for (int i = 0; i < sequence.size(); ++i)
	{
		text << sequence.timestamp(i);
		// The world pose is written, that is, the data matrix times the recorded pose.
		const Eigen::Matrix4d matrix = sequence.matrix(i);
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				text << ' ' << matrix(r, c);
		text << '\n';
	}
	// The old content stays until the new one is complete on disk.
	std::string reason;
	if (!Filesystem::File(Filesystem::Path(path)).writeAtomically(text.str(), &reason))
	{
		error = "Cannot write the tracking sequence file " + path + ": " + reason + " (its old content, if any, is kept)";
		return false;
	}
	return true;
}

}  // namespace TrackingSequenceFile
}  // namespace Kestrova
