#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Source/FrontEnd/RobotBlueprint.h"

namespace Kestrova {
namespace Robotics {

/// The process-wide registry of the robot types the plug-in can drive.
///
/// Filled while the plug-in initialises and read afterwards on the GUI thread;
/// it takes no lock, so model() must not run on two threads at once.
class RobotFactory
{
public:
	static RobotFactory& instance();

	/// True when a blueprint of that name was registered before (and is now replaced).
	bool registerBlueprint(RobotBlueprint&& blueprint);
	std::optional<RobotBlueprint> blueprint(const std::string& name);
	/// The registered names in registration order (a name registered twice is listed twice).
	std::vector<std::string> supportedRobots();
	/// A freshly loaded model, null for an unregistered name.
	std::shared_ptr<const RobotModel> loadModel(const std::string& name);
	/// The model of the robot type, loaded once and shared. A load that gave no
	/// model is not remembered, so a later call (or a blueprint registered
	/// later) can still succeed.
	std::shared_ptr<const RobotModel> model(const std::string& name);
	std::optional<Properties> streamCreationProperties(RobotStreamType type, const std::string& name);
	std::unique_ptr<RobotStateStream> createStream(RobotStreamType type, const std::string& name, const Properties& properties);
	QWidget* createCustomControlWidget(RobotStateStream& stream, ImageView3D* view);

private:
	RobotFactory() = default;

	std::unordered_map<std::string, RobotBlueprint> m_blueprints;
	std::vector<std::string> m_robotNames;
	std::unordered_map<std::string, std::shared_ptr<const RobotModel>> m_modelCache;
};

}  // namespace Robotics
}  // namespace Kestrova
