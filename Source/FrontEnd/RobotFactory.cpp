/*
 * Keeps the registered robot blueprints by name and passes each request to the callback of the
 * matching blueprint. Every forwarder looks the blueprint up through blueprint() and returns null
 * or nullopt when the name is unknown or the callback is empty. model() puts a name-keyed cache in
 * front of loadModel(), and only successful loads are kept in it.
 */
#include "Source/FrontEnd/RobotFactory.h"

#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {

RobotFactory& RobotFactory::instance()
{
	// A function-local static: it is built on the first call and is the one instance for the whole
	// process.
	static RobotFactory factory;
	return factory;
}

bool RobotFactory::registerBlueprint(RobotBlueprint&& blueprint)
{
	// Checked before the assignment below, because operator[] would insert the key and make it
	// count as present.
	bool replaced = m_blueprints.count(blueprint.name) > 0;
	m_robotNames.push_back(blueprint.name);
	// The key is copied first so that it does not depend on reading blueprint.name in the same
	// expression that moves blueprint.
	std::string name = blueprint.name;
	m_blueprints[name] = std::move(blueprint);
	return replaced;
}

std::optional<RobotBlueprint> RobotFactory::blueprint(const std::string& name)
{
	auto it = m_blueprints.find(name);
	if (it == m_blueprints.end())
		return std::nullopt;
	// Returns a copy of the blueprint, so a caller cannot change the registry through it.
	return it->second;
}

std::vector<std::string> RobotFactory::supportedRobots()
{
	return m_robotNames;
}

std::shared_ptr<const RobotModel> RobotFactory::loadModel(const std::string& name)
{
	auto found = blueprint(name);
	if (!found || !found->loadModel)
		return nullptr;
	return found->loadModel();
}

std::shared_ptr<const RobotModel> RobotFactory::model(const std::string& name)
{
	auto cached = m_modelCache.find(name);
	if (cached != m_modelCache.end())
		return cached->second;
	auto loaded = loadModel(name);
	if (loaded)
		m_modelCache[name] = loaded;
	return loaded;
}

std::optional<Properties> RobotFactory::streamCreationProperties(RobotStreamType type, const std::string& name)
{
	auto found = blueprint(name);
	if (!found || !found->streamCreationProperties)
		return std::nullopt;
	return found->streamCreationProperties(type);
}

std::unique_ptr<RobotStateStream> RobotFactory::createStream(
	RobotStreamType type, const std::string& name, const Properties& properties)
{
	auto found = blueprint(name);
	if (!found || !found->createStream)
		return nullptr;
	return found->createStream(type, properties);
}

QWidget* RobotFactory::createCustomControlWidget(RobotStateStream& stream, ImageView3D* view)
{
	// The blueprint is chosen by the stream's own robot type; the caller does not pass a name.
	auto found = blueprint(stream.robotType());
	if (!found || !found->createCustomControlWidget)
		return nullptr;
	return found->createCustomControlWidget(stream, view);
}

}  // namespace Robotics
}  // namespace Kestrova
