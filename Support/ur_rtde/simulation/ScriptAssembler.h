#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "Support/ur_rtde/simulation/LineBuffer.h"

namespace ur_rtde {
namespace simulation {

/// Collects what a script client sends into what the controller runs: a def or
/// sec block from its first line to the line "end" in column 1, or a single
/// statement on a line of its own. Bounded whatever arrives: a line longer than
/// Limits::line or a block longer than Limits::program is refused.
///
/// Used by one thread at a time.
class ScriptAssembler
{
public:
	struct Limits
	{
		size_t line = 64 * 1024;
		/// The resident control program is about 5 KiB.
		size_t program = 256 * 1024;
	};
	using Handler = std::function<void(const std::string& text)>;

	ScriptAssembler();
	explicit ScriptAssembler(Limits limits);

	/// Calls onProgram for every completed block (its text with line ends) and
	/// onStatement for every non-empty line outside a block. Throws
	/// std::length_error for a line or block over its limit; what was held is
	/// dropped then.
	void append(const char* data, size_t size, const Handler& onProgram, const Handler& onStatement);
	/// Text held for an unfinished line or block.
	size_t bufferedBytes() const { return m_lines.bufferedBytes() + m_program.size(); }

private:
	Limits m_limits;
	LineBuffer m_lines;
	std::string m_program;
	bool m_inProgram = false;
};

}  // namespace simulation
}  // namespace ur_rtde
