/*
 * Moves a freshly computed robot stream from its creating algorithm into the application. The
 * stream goes to the data model, a "Manage Robot Stream" algorithm is instantiated on it and
 * opened, and the creating panel is closed.
 */
#include "Source/Panels/RobotStreamHandOver.h"

#include <memory>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Core/Log.h"
#include "Host/Gui/AlgorithmController.h"
#include "Host/Plugin/ApplicationController.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {
namespace {

const char* const logCategory = "RobotStreamHandOver";
const char* const manageAlgorithmId = "Robotics.ManageRobotStream";

}  // namespace

bool handOverCreatedStream(AlgorithmController& panel, Algorithm& algorithm)
{
	OwningDataList output = algorithm.takeOutput();
	std::unique_ptr<RobotStateStream> stream = output.extractFirst<RobotStateStream>();
	// Whatever else the algorithm produced is not wanted here.
	output = OwningDataList();
	if (!stream)
		return false;
	ApplicationController* application = panel.applicationController();
	if (!application)
	{
		Log::log(Log::Error, logCategory,
			"The robot stream \"" + stream->name() +
				"\" was created, but the panel belongs to no application that could keep it; the stream is closed",
			"", -1);
		return false;
	}
	RobotStateStream* created = stream.get();
	// The data model takes ownership only on success; on refusal the raw pointer kept in created
	// is deleted here.
	if (!application->dataModel().add(stream.release(), "", nullptr))
	{
		Log::log(Log::Error, logCategory, "The data model refused the new robot stream \"" + created->name() + "\"", "", -1);
		delete created;
		return false;
	}
	const DataList inputs(created);
	// The unique_ptr keeps ownership until openAlgorithm accepts the algorithm. If the open is
	// refused, the algorithm is destroyed, yet the stream stays in the data model and true is
	// still returned.
	std::unique_ptr<Algorithm> manage(FactoryRegistry::get().instantiateAlgorithm(manageAlgorithmId, inputs));
	if (!manage)
		Log::log(Log::Error, logCategory,
			std::string("The stream is in the data model, but \"") + manageAlgorithmId +
				"\" is not available to show it; open it from the algorithm menu once the plug-in is loaded",
			"", -1);
	else if (application->openAlgorithm(manage.get(), 0))
		manage.release();
	// The panel is also closed when no manage algorithm could be shown.
	panel.closeAlgorithm(true);
	return true;
}

}  // namespace Robotics
}  // namespace Kestrova
