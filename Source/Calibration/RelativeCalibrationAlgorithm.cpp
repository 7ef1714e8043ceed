#include "Source/Calibration/RelativeCalibrationAlgorithm.h"

#include "Host/Core/Log.h"
#include "Host/Data/TrackingSequence.h"
#include "Host/Vision/TrackedSharedImageSet.h"
#include "Source/UnavailableCompute.h"

namespace Kestrova {
namespace Robotics {

RelativeCalibrationAlgorithm::RelativeCalibrationAlgorithm(TrackingSequence* first, TrackingSequence* second)
	: m_first(first)
	, m_second(second)
{
}

RelativeCalibrationAlgorithm::RelativeCalibrationAlgorithm(TrackedSharedImageSet* images)
	: m_images(images)
{
}

bool RelativeCalibrationAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	if (data.size() < 1 || data.size() > 2)
		return false;
	auto sequences = data.get<TrackingSequence>();
	if (sequences.size() == 2)
	{
		if (algorithm)
			*algorithm = new RelativeCalibrationAlgorithm(sequences[0], sequences[1]);
		return true;
	}
	auto images = data.get<TrackedSharedImageSet>();
	if (data.size() != 1 || images.size() != 1)
		return false;
	if (!images[0]->tracking(-1))
	{
		Log::log(Log::Warning, "", "The images do not contain tracking sequence", "", -1);
		return false;
	}
	if (algorithm)
		*algorithm = new RelativeCalibrationAlgorithm(images[0]);
	return true;
}

void RelativeCalibrationAlgorithm::compute()
{
	reportUnavailable("RelativeCalibrationAlgorithm");
	setStatus(Error);
}

}  // namespace Robotics
}  // namespace Kestrova
