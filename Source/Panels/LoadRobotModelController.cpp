#include "Source/Panels/LoadRobotModelController.h"

#include "Host/Core/Log.h"
#include "Host/Core/Path.h"
#include "Source/FrontEnd/LoadRobotModelAlgorithm.h"
#include "Source/Panels/RobotStreamHandOver.h"

namespace Kestrova {
namespace Robotics {
namespace {

const char* const logCategory = "LoadRobotModelController";

}  // namespace

LoadRobotModelController::LoadRobotModelController(LoadRobotModelAlgorithm* algorithm)
	: DefaultAlgorithmController(algorithm, "", true, true)
	, m_algorithm(algorithm)
{
	if (m_algorithm)
		m_algorithm->configuration(&m_initialConfiguration);
}

LoadRobotModelController::~LoadRobotModelController()
{
	m_handOver.close();
}

std::optional<Filesystem::File> LoadRobotModelController::findFile(
	const Filesystem::Directory& directory, const std::string& extension)
{
	if (!directory.path().isAbsolute())
		return std::nullopt;
	for (const Filesystem::Path& path : directory.scan(Filesystem::Directory::ByName))
		if (path.isFile() && path.extension() == extension)
			return Filesystem::File(path);
	return std::nullopt;
}

void LoadRobotModelController::fillFromPrefix(const Filesystem::Directory& directory)
{
	if (!m_algorithm)
		return;
	bool filled = false;
	if (m_algorithm->urdf.value().empty())
		if (auto file = findFile(directory, "urdf"))
		{
			m_algorithm->urdf.setValue(file->name());
			filled = true;
		}
	if (m_algorithm->srdf.value().empty())
		if (auto file = findFile(directory, "srdf"))
		{
			m_algorithm->srdf.setValue(file->name());
			filled = true;
		}
	if (m_algorithm->name.value().empty() && !m_algorithm->urdf.value().empty())
		m_algorithm->name.setValue(Filesystem::Path(m_algorithm->urdf.value()).fullBaseName());
	// Each file is the first of its kind in the folder, chosen apart from the
	// other: a folder with several robots may pair a URDF with another robot's SRDF.
	const std::string urdf = m_algorithm->urdf.value();
	const std::string srdf = m_algorithm->srdf.value();
	if (filled && !urdf.empty() && !srdf.empty() &&
		Filesystem::Path(urdf).fullBaseName() != Filesystem::Path(srdf).fullBaseName())
		Log::log(Log::Warning, logCategory,
			"The URDF file \"" + urdf + "\" and the SRDF file \"" + srdf +
				"\" were paired as the first of their kind in the folder, but their names differ: check that they describe "
				"the same robot, or enter the file names yourself.");
}

void LoadRobotModelController::onParameterChanged(const std::string& name)
{
	DefaultAlgorithmController::onParameterChanged(name);
	if (!m_algorithm)
		return;
	if (name == m_algorithm->prefix.name())
	{
		const Filesystem::Path prefix(m_algorithm->prefix.value());
		if (prefix.isFile())
			m_algorithm->prefix.setValue(prefix.parentPath().toString());
	}
	else if ((name == m_algorithm->urdf.name() || name == m_algorithm->srdf.name()) && m_algorithm->prefix.value().empty())
	{
		Parameter<std::string>& changed = name == m_algorithm->urdf.name() ? m_algorithm->urdf : m_algorithm->srdf;
		const Filesystem::Path path(changed.value());
		if (path.isAbsolute())
		{
			m_algorithm->prefix.setValue(path.parentPath().toString());
			changed.setValue(path.filename());
		}
	}
	fillFromPrefix(Filesystem::Directory(Filesystem::Path(m_algorithm->prefix.value())));
	// The editor that reported the change is still inside its signal: the form
	// is rebuilt once that has returned.
	m_handOver.post([this] { updatePropertiesWidget(); });
}

void LoadRobotModelController::onCompute()
{
	if (!m_algorithm)
		return;
	Properties edited = editedProperties();
	m_algorithm->configure(&edited);
	m_algorithm->compute();
	// Without a stream (missing files, a description that does not load) the
	// algorithm has said why; the panel stays open for a correction.
	handOverCreatedStream(*this, *m_algorithm);
}

}  // namespace Robotics
}  // namespace Kestrova
