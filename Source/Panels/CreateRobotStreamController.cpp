#include "Source/Panels/CreateRobotStreamController.h"

#include "Host/Core/Log.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Panels/RobotStreamHandOver.h"

namespace Kestrova {
namespace Robotics {
namespace {

const char* const streamPropertiesName = "Stream Properties";

}  // namespace

CreateRobotStreamController::CreateRobotStreamController(CreateRobotStreamAlgorithm* algorithm)
	: DefaultAlgorithmController(algorithm, "", true, false)
	, m_algorithm(algorithm)
{
	// The selection is read from the algorithm after every edit, so each edit
	// of the form has to reach the algorithm at once.
	setConfigureOnChanged(true);
	m_appliedSelection = currentSelection();
	if (m_algorithm)
		m_algorithm->configuration(&m_savedConfiguration);
	m_initialSelection = currentSelection();
}

CreateRobotStreamController::~CreateRobotStreamController()
{
	m_handOver.close();
}

CreateRobotStreamController::Selection CreateRobotStreamController::currentSelection() const
{
	if (!m_algorithm)
		return {};
	return {m_algorithm->streamType.value(), m_algorithm->robotType.value()};
}

void CreateRobotStreamController::onParameterChanged(const std::string& name)
{
	DefaultAlgorithmController::onParameterChanged(name);
	if (!m_algorithm)
		return;
	const Selection current = currentSelection();
	if (current == m_appliedSelection)
		return;
	if (current != m_initialSelection)
	{
		Properties block =
			RobotFactory::instance().streamCreationProperties(current.streamType, current.robotName).value_or(Properties());
		block.setName(streamPropertiesName);
		m_algorithm->setStreamProperties(block);
	}
	else if (const Properties* saved = m_savedConfiguration.subProperties(streamPropertiesName))
		m_algorithm->setStreamProperties(*saved);
	m_appliedSelection = current;
	// The editor that reported the change is still inside its signal: the form
	// is rebuilt once that has returned.
	m_handOver.post([this] { updatePropertiesWidget(); });
}

void CreateRobotStreamController::onCompute()
{
	if (!m_algorithm)
		return;
	if (m_algorithm->robotType.value().empty())
	{
		Log::log(Log::Warning, "", "Select a valid robot type.", "", -1);
		return;
	}
	Properties edited = editedProperties();
	m_algorithm->configure(&edited);
	m_algorithm->compute();
	// Without a stream the algorithm has said why; the panel stays open so the
	// user can correct the selection and try again.
	handOverCreatedStream(*this, *m_algorithm);
}

}  // namespace Robotics
}  // namespace Kestrova
