/*
 * Adds owned tracking sequences to an image set. The copy constructor copies each sequence into a
 * new unique pointer, so a copy shares no tracking with its source. The images follow the
 * deepImages flag of the base copy.
 */
#include "Host/Vision/TrackedSharedImageSet.h"

namespace Kestrova {

TrackedSharedImageSet::TrackedSharedImageSet(std::string name)
	: SharedImageSet(std::move(name))
{}

TrackedSharedImageSet::TrackedSharedImageSet(const TrackedSharedImageSet& other, bool deepImages)
	: SharedImageSet(other, deepImages)
	, m_useTimestamps(other.m_useTimestamps)
{
	for (const auto& sequence : other.m_tracking)
		m_tracking.push_back(std::make_unique<TrackingSequence>(*sequence));
}

TrackedSharedImageSet::~TrackedSharedImageSet() = default;

void TrackedSharedImageSet::addTracking(std::unique_ptr<TrackingSequence> sequence)
{
	if (sequence)
		m_tracking.push_back(std::move(sequence));
}

TrackingSequence* TrackedSharedImageSet::tracking(int index) const
{
	// -1 selects the first sequence; with none attached it falls through to the range check and
	// gives null.
	if (index == -1)
		index = 0;
	if (index < 0 || index >= numTracking())
		return nullptr;
	return m_tracking[static_cast<size_t>(index)].get();
}

std::unique_ptr<SharedImageSet> TrackedSharedImageSet::clone() const
{
	// Always deep: the base clones every image and each sequence is copied.
	return std::unique_ptr<SharedImageSet>(new TrackedSharedImageSet(*this, true));
}

}  // namespace Kestrova
