#pragma once

#include <memory>
#include <vector>

#include "Host/Data/Data.h"
#include "Host/Data/TrackingSequence.h"

namespace Kestrova {

/// A set of images with the tracking sequences recorded alongside them.
class TrackedSharedImageSet : public Data
{
public:
	explicit TrackedSharedImageSet(std::string name = "")
		: Data(std::move(name))
	{
	}

	void addTracking(std::unique_ptr<TrackingSequence> sequence) { m_tracking.push_back(std::move(sequence)); }
	int numTracking() const { return static_cast<int>(m_tracking.size()); }
	/// Sequence i; -1 means the first (the selected) one. Null when there is none.
	TrackingSequence* tracking(int index) const
	{
		if (index == -1)
			index = 0;
		if (index < 0 || index >= numTracking())
			return nullptr;
		return m_tracking[static_cast<size_t>(index)].get();
	}

private:
	std::vector<std::unique_ptr<TrackingSequence>> m_tracking;
};

}  // namespace Kestrova
