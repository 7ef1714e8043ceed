#pragma once

#include "Host/Data/DataModel.h"

namespace Kestrova {

class Algorithm;
class DisplayWidgetMulti;

/// What plug-ins may ask of the running application: its data model, and
/// opening an algorithm with its panel. The GUI replaces openAlgorithm with one
/// that shows the panel; headless, the algorithm is kept until the application ends.
class ApplicationController
{
public:
	virtual ~ApplicationController() = default;

	virtual DataModel& dataModel() = 0;
	/// Takes ownership of the algorithm when it returns true.
	virtual bool openAlgorithm(Algorithm* algorithm, int flags = 0) = 0;
	/// The display with the views that panels draw into; null without a window.
	virtual DisplayWidgetMulti* display() { return nullptr; }
};

}  // namespace Kestrova
