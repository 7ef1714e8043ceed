/*
 * Splits incoming bytes into lines through the LineBuffer. Outside a block, each non-empty line
 * goes to onStatement. A line starting "def " or "sec " opens a block that collects lines up to
 * one equal to "end", and the whole block then goes to onProgram. m_inProgram and m_program carry
 * an open block across append calls.
 */
#include "Support/ur_rtde/simulation/ScriptAssembler.h"

#include <stdexcept>

namespace ur_rtde {
namespace simulation {

ScriptAssembler::ScriptAssembler()
	: ScriptAssembler(Limits{})
{}

ScriptAssembler::ScriptAssembler(Limits limits)
	: m_limits(limits)
	, m_lines(limits.line)
{}

void ScriptAssembler::append(const char* data, size_t size, const Handler& onProgram, const Handler& onStatement)
{
	m_lines.append(data, size, [&](const std::string& line) {
		if (!m_inProgram)
		{
			if (line.rfind("def ", 0) == 0 || line.rfind("sec ", 0) == 0)
			{
				m_inProgram = true;
				m_program = line + "\n";
			}
			else if (!line.empty())
				onStatement(line);
			return true;
		}
		// The +1 counts the newline added below, so the held block never exceeds Limits::program.
		if (m_program.size() + line.size() + 1 > m_limits.program)
		{
			m_inProgram = false;
			m_program.clear();
			m_program.shrink_to_fit();
			throw std::length_error("a program longer than " + std::to_string(m_limits.program) + " bytes without its end");
		}
		m_program += line + "\n";
		if (line == "end")
		{
			m_inProgram = false;
			std::string program;
			// Swapping empties m_program before onProgram runs, so the next block starts fresh
			// even if the handler throws.
			program.swap(m_program);
			onProgram(program);
		}
		return true;
	});
}

}  // namespace simulation
}  // namespace ur_rtde
