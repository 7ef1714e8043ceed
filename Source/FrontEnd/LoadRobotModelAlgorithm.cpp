/*
 * Builds a simulated control stream from a URDF and an SRDF found under a description folder.
 * compute checks that both files exist, hands the algorithm's own parameters to a new
 * CustomModelFakeRobotControlStream and starts it. takeOutput then gives the stream to the host.
 */
#include "Source/FrontEnd/LoadRobotModelAlgorithm.h"

#include <exception>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Host/Core/Path.h"
#include "Source/Common/AlgorithmCompatibility.h"
#include "Source/Control/Simulation/CustomModelFakeRobotControlStream.h"

namespace {
const char* const logCategory = "LoadRobotModelAlgorithm";
}

namespace Kestrova {
namespace Robotics {

LoadRobotModelAlgorithm::LoadRobotModelAlgorithm()
	: name(this, "Name", "")
	, prefix(this, "Prefix", "")
	, urdf(this, "URDF", "")
	, srdf(this, "SRDF", "")
	, group(this, "Group", "")
{
	prefix.setLabel("Description folder");
	urdf.setLabel("URDF Relative Filepath");
	srdf.setLabel("SRDF Relative Filepath");
	group.setLabel("Planning group");
	prefix.setParamType(PropertiesDetail::Path);
	urdf.setParamType(PropertiesDetail::Path);
	srdf.setParamType(PropertiesDetail::Path);
}

LoadRobotModelAlgorithm::~LoadRobotModelAlgorithm() = default;

bool LoadRobotModelAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createForAnyInput<LoadRobotModelAlgorithm>(data, algorithm);
}

void LoadRobotModelAlgorithm::compute()
{
	setStatus(Error);
	// Both relative paths are joined to the description folder, e.g. folder robots/arm and URDF
	// arm.urdf give robots/arm/arm.urdf.
	const Filesystem::Path urdfPath = Filesystem::Path(prefix.value()) / Filesystem::Path(urdf.value());
	const Filesystem::Path srdfPath = Filesystem::Path(prefix.value()) / Filesystem::Path(srdf.value());
	if (!urdfPath.isFile())
	{
		Log::log(Log::Error, "", "URDF file does not exist: " + urdfPath.toString());
		return;
	}
	if (!srdfPath.isFile())
	{
		Log::log(Log::Error, "", "SRDF file does not exist: " + srdfPath.toString());
		return;
	}

	// Dropped only after both files are found, so a missing file keeps the previous stream; a
	// failed load below leaves none.
	m_stream.reset();
	Properties properties;
	// The stream is configured from this algorithm's own parameters (Name, Prefix, URDF, SRDF,
	// Group).
	configuration(&properties);
	// The model is loaded while the stream is configured; a description that does
	// not parse is reported here rather than thrown into the host.
	try
	{
		auto stream = std::make_unique<CustomModelFakeRobotControlStream>(name.value(), name.value() + " Control Stream");
		stream->configure(&properties);
		m_stream = std::move(stream);
	}
	catch (const std::exception& e)
	{
		Log::log(Log::Error, logCategory, "Could not load the robot description: " + std::string(e.what()));
		return;
	}
	catch (...)
	{
		Log::log(Log::Error, logCategory, "Could not load the robot description: unknown exception");
		return;
	}
	// Not waited for; Success means the model loaded, not that the stream started.
	m_stream->startAsync();
	setStatus(Success);
}

OwningDataList LoadRobotModelAlgorithm::takeOutput()
{
	OwningDataList output;
	// Leaves m_stream empty until the next compute.
	output.add(std::move(m_stream));
	return output;
}

}  // namespace Robotics
}  // namespace Kestrova
