#pragma once

#include <memory>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"
#include "Host/Config/Properties.h"
#include "Source/Common/RobotStreamType.h"

namespace Kestrova {
namespace Robotics {

class RobotStateStream;

/// Makes a robot stream of the chosen stream type and robot type through the
/// robot factory, starts it when asked to, and hands it over as its output.
/// Runs on the thread the host runs algorithms on.
class CreateRobotStreamAlgorithm : public Algorithm
{
public:
	CreateRobotStreamAlgorithm();
	~CreateRobotStreamAlgorithm() override;

	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);

	/// A "Stream Properties" block in the configuration is taken as it is;
	/// without one, a change of robot or stream type gives the new selection's
	/// block from the robot factory (empty for a robot it does not know).
	void configure(const Properties* properties) override;
	void configuration(Properties* properties) const override;
	void compute() override;
	OwningDataList takeOutput() override;

	const Properties& streamProperties() const { return m_streamProperties; }
	void setStreamProperties(const Properties& properties) { m_streamProperties = properties; }

	Parameter<RobotStreamType> streamType{this, "streamType", RobotStreamType::Simulated};
	Parameter<std::string> robotType{this, "robotType", ""};
	Parameter<bool> start{this, "start", true};

private:
	/// Why the factory made no stream: an unknown robot type or a stream type it does not offer.
	std::string whyNoStream() const;
	/// The robot factory's "Stream Properties" for the current selection.
	Properties defaultStreamProperties() const;
	std::unique_ptr<RobotStateStream> m_stream;
	Properties m_streamProperties;
};

}  // namespace Robotics
}  // namespace Kestrova
