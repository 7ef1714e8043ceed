#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Plugin/ApplicationController.h"

namespace Kestrova {

/// The application without a window: owns the data model and every algorithm
/// opened through it, and drains the main-thread queue.
class HeadlessApplication : public ApplicationController
{
public:
	~HeadlessApplication() override;

	/// Destroys every opened algorithm, then every data object. Called before
	/// the plug-ins are unloaded, since these objects run plug-in code.
	void clear();

	DataModel& dataModel() override { return m_dataModel; }
	bool openAlgorithm(Algorithm* algorithm, int flags = 0) override;
	const std::vector<std::unique_ptr<Algorithm>>& openedAlgorithms() const { return m_algorithms; }

private:
	std::vector<std::unique_ptr<Algorithm>> m_algorithms;
	DataModel m_dataModel;
};

/// Lists every algorithm of every loaded factory: "<full id>  <title>".
std::vector<std::string> listAlgorithms();

/// Configures the algorithm from key=value assignments ("Block/key" for a
/// parameter of a sub-block). Returns 0, or 2 with the reason in `report` when a
/// key is not a parameter of the algorithm or a value does not fit its parameter.
int configureAlgorithm(Algorithm& algorithm, const std::string& fullId,
	const std::vector<std::pair<std::string, std::string>>& settings, std::string& report);

/// Creates the algorithm by full id on the given inputs, configures it from
/// key=value assignments, computes it and adds its output to the data model.
/// Returns the algorithm's status (0 success), or 2 when it could not be made;
/// writes a report of what happened to `report`.
int runAlgorithm(ApplicationController& application, const std::string& fullId,
	const std::vector<std::pair<std::string, std::string>>& settings, std::string& report);
/// The same on a selection of input data (e.g. sequences read from files, which the
/// caller has added to the data model); the outputs, once in the data model, are
/// listed in `outputs` when it is given.
int runAlgorithm(ApplicationController& application, const std::string& fullId, const DataList& inputs,
	const std::vector<std::pair<std::string, std::string>>& settings, std::string& report, DataList* outputs = nullptr);

}  // namespace Kestrova
