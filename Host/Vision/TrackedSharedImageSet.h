#pragma once

#include <memory>
#include <vector>

#include "Host/Data/TrackingSequence.h"
#include "Host/Vision/SharedImageSet.h"

namespace Kestrova {

/// Images with the tracking sequences recorded alongside them (for example the
/// robot's flange and effector poses at each frame). With time stamps switched
/// off, image i pairs with sample i of every sequence.
///
/// Not synchronised, like SharedImageSet.
class TrackedSharedImageSet : public SharedImageSet
{
public:
	explicit TrackedSharedImageSet(std::string name = "");
	~TrackedSharedImageSet() override;

	/// Attaches a sequence after those already attached; null is ignored.
	void addTracking(std::unique_ptr<TrackingSequence> sequence);
	int numTracking() const { return static_cast<int>(m_tracking.size()); }
	/// Sequence `index`; -1 names the selected one (the first). Null for any other
	/// index out of range.
	TrackingSequence* tracking(int index = -1) const;

	/// Whether images pair with tracking samples by time stamp (true) or by index.
	void setUseTimestamps(bool use) { m_useTimestamps = use; }
	bool useTimestamps() const { return m_useTimestamps; }

	/// A deep copy, tracking sequences included.
	std::unique_ptr<SharedImageSet> clone() const override;

private:
	TrackedSharedImageSet(const TrackedSharedImageSet& other, bool deepImages);

	std::vector<std::unique_ptr<TrackingSequence>> m_tracking;
	bool m_useTimestamps = true;
};

}  // namespace Kestrova
