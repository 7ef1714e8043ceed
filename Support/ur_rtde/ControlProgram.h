#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ur_rtde {

/// The resident control program (our resource resources/control_program.script,
/// compiled into the library) with its placeholders filled in.
std::string controlProgram(int registerBase, int32_t sessionToken);

/// What a program text says about itself when it is a resident control
/// program of the current protocol: the register base and the session token.
struct ControlProgramIdentity
{
	int registerBase = 0;
	int32_t sessionToken = 0;
};

/// The identity of a filled-in control program; empty for any other text
/// (another program, an older protocol, unfilled placeholders).
std::optional<ControlProgramIdentity> identifyControlProgram(const std::string& program);

/// The program text as stored, with its placeholders.
const std::string& controlProgramTemplate();

}  // namespace ur_rtde
