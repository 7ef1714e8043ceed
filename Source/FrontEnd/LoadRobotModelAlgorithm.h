#pragma once

#include <memory>
#include <string>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"

namespace Kestrova {
namespace Robotics {

class RobotStateStream;

/// Runs any robot description on disk (a URDF and an SRDF file in one folder)
/// as a simulated robot: compute makes and starts the stream "<Name> Control
/// Stream", takeOutput hands it on.
class LoadRobotModelAlgorithm : public Algorithm
{
public:
	LoadRobotModelAlgorithm();
	~LoadRobotModelAlgorithm() override;

	/// Any input is accepted (and not used).
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	/// Status success when the stream was made; a missing file, or a description
	/// that cannot be loaded, is logged and leaves no stream.
	void compute() override;
	OwningDataList takeOutput() override;

	/// The robot's name, which names the stream.
	Parameter<std::string> name;
	/// Folder of the description files.
	Parameter<std::string> prefix;
	/// URDF file relative to the folder.
	Parameter<std::string> urdf;
	/// SRDF file relative to the folder.
	Parameter<std::string> srdf;
	/// Planning group of the SRDF; empty for the model's default.
	Parameter<std::string> group;

private:
	std::unique_ptr<RobotStateStream> m_stream;
};

}  // namespace Robotics
}  // namespace Kestrova
