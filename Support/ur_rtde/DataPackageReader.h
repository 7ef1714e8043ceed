#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Support/ur_rtde/OutputRecipe.h"
#include "Support/ur_rtde/RobotState.h"

namespace ur_rtde {

/// Turns the data packages of one connection into state values, and refuses
/// what must not be taken for the robot's state: a package that does not fit
/// the output recipe, a value that is not a finite number, and a timestamp
/// earlier than the newest one accepted (on one connection the controller's
/// clock only runs forward; after a controller restart the connection is new).
///
/// Used by one thread at a time (the connection's reader); an accepted package
/// allocates nothing.
class DataPackageReader
{
public:
	enum class Verdict
	{
		Accepted,
		WrongLayout,
		NotFinite,
		TimeWentBack
	};

	struct Result
	{
		Verdict verdict = Verdict::Accepted;
		/// Why the package was refused, for the log; empty when accepted.
		std::string reason;
	};

	DataPackageReader() = default;
	explicit DataPackageReader(OutputRecipe recipe);

	/// Decodes the payload into values when it is accepted; values stay as they
	/// were when it is refused.
	Result read(const uint8_t* payload, size_t size, RobotState::Values& values);

	const OutputRecipe& recipe() const { return m_recipe; }

private:
	OutputRecipe m_recipe;
	bool m_hasTimestamp = false;
	bool m_acceptedAny = false;
	double m_newestTimestamp = 0.0;
	RobotState::Values m_scratch;
};

}  // namespace ur_rtde
