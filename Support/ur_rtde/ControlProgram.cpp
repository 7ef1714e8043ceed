/*
 * Fills the placeholders of the control program template with the register base and session token.
 * In reverse, it recognises a filled-in program by the protocol marker and by the numbers assigned
 * to reg_base and session_token.
 */
#include "Support/ur_rtde/ControlProgram.h"

#include <regex>

#include "Support/ur_rtde/ControlProtocol.h"

namespace ur_rtde {

namespace {

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
	// The search resumes after the inserted value, so a value that itself contains the placeholder
	// is not replaced again.
	for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
		text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string controlProgram(int registerBase, int32_t sessionToken)
{
	std::string text = controlProgramTemplate();
	replaceAll(text, "{{REGISTER_BASE}}", std::to_string(registerBase));
	replaceAll(text, "{{SESSION_TOKEN}}", std::to_string(sessionToken));
	return text;
}

std::optional<ControlProgramIdentity> identifyControlProgram(const std::string& program)
{
	// A leftover "{{" means some placeholder was never filled, and such a text is not taken as a
	// running program.
	if (program.find(ControlProtocol::marker) == std::string::npos || program.find("{{") != std::string::npos)
		return std::nullopt;
	static const std::regex base(R"(\n\s*global reg_base = (\d+)\s*\n)");
	static const std::regex token(R"(\n\s*global session_token = (-?\d+)\s*\n)");
	std::smatch baseMatch;
	std::smatch tokenMatch;
	if (!std::regex_search(program, baseMatch, base) || !std::regex_search(program, tokenMatch, token))
		return std::nullopt;
	ControlProgramIdentity identity;
	// stoi and stol throw on numbers out of their range; such a program counts as not recognised
	// instead of failing the caller.
	try
	{
		identity.registerBase = std::stoi(baseMatch[1].str());
		identity.sessionToken = static_cast<int32_t>(std::stol(tokenMatch[1].str()));
	}
	catch (const std::exception&)
	{
		return std::nullopt;
	}
	return identity;
}

}  // namespace ur_rtde
