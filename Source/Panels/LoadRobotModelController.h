#pragma once

#include <optional>
#include <string>

#include "Host/Config/Properties.h"
#include "Host/Core/Directory.h"
#include "Host/Core/File.h"
#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Threading/MainThreadHandOver.h"

namespace Kestrova {
namespace Robotics {

class LoadRobotModelAlgorithm;

/// The panel of "Load Robot Model": the generic form of the algorithm, which
/// fills the empty file and name fields from the chosen description folder
/// (never overwriting what the user typed), and whose compute button hands the
/// new simulated stream to the data model, opens "Manage Robot Stream" on it and
/// closes this panel.
///
/// Threads: GUI thread only; the form's rebuild after an edit waits in
/// m_handOver, which the destructor closes first.
class LoadRobotModelController : public DefaultAlgorithmController
{
	Q_OBJECT

public:
	explicit LoadRobotModelController(LoadRobotModelAlgorithm* algorithm);
	~LoadRobotModelController() override;

	/// The first file (by name) directly in the directory whose extension is
	/// exactly `extension` (no dot, case-sensitive); nothing for a directory
	/// given by a relative path.
	static std::optional<Filesystem::File> findFile(const Filesystem::Directory& directory, const std::string& extension);
	/// Fills "URDF", "SRDF" and then "Name" from the folder where they are empty.
	void fillFromPrefix(const Filesystem::Directory& directory);

protected:
	void onCompute() override;
	void onParameterChanged(const std::string& name) override;

private:
	Properties m_initialConfiguration;
	LoadRobotModelAlgorithm* m_algorithm;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
