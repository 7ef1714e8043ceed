/*
 * Keeps a robot's poses in a set ordered by time and answers positional and time queries over it.
 * add filters poses through the subclass's accepts. closest bisects by position through at.
 * generate samples evenly by calling the subclass's interpolate, which LinearCartesianTrajectory
 * builds on closest.
 */
#include "Source/Control/MotionGenerators/RobotTrajectory.h"

#include <iterator>

#include "Host/Data/TrackingSequence.h"

namespace Kestrova {
namespace Robotics {

RobotTrajectory::~RobotTrajectory() = default;

bool RobotTrajectory::add(std::unique_ptr<RobotPose> pose)
{
	if (!pose || !accepts(pose.get()))
		return false;
	return poses.insert(std::move(pose)).second;
}

bool RobotTrajectory::remove(int index)
{
	if (index < 0 || index >= size())
		return false;
	// Positional access walks the set from its start, so it costs time linear in the index.
	poses.erase(std::next(poses.begin(), index));
	return true;
}

const RobotPose* RobotTrajectory::at(int index) const
{
	if (index < 0 || index >= size())
		return nullptr;
	return std::next(poses.begin(), index)->get();
}

int RobotTrajectory::size() const
{
	return static_cast<int>(poses.size());
}

std::optional<RobotTrajectory::PosePair> RobotTrajectory::bounds() const
{
	if (poses.empty())
		return std::nullopt;
	return PosePair(poses.begin()->get(), poses.rbegin()->get());
}

std::optional<std::pair<double, double>> RobotTrajectory::period() const
{
	if (poses.empty())
		return std::nullopt;
	return std::make_pair((*poses.begin())->time, (*poses.rbegin())->time);
}

int RobotTrajectory::bounded(double time) const
{
	const auto span = period();
	if (!span || time < span->first)
		return -1;
	if (time > span->second)
		return 1;
	return 0;
}

bool RobotTrajectory::contains(double time) const
{
	return bounded(time) == 0;
}

std::optional<RobotTrajectory::PosePair> RobotTrajectory::closest(double time) const
{
	if (!contains(time))
		return std::nullopt;
	// Bisection over positions, narrowed until lo and hi are neighbours; an end
	// pose hit exactly is bracketed with its neighbour, an inner one with itself.
	int lo = 0;
	// With one pose, lo and hi are both 0 and the pose is paired with itself; with two poses the
	// loop is skipped and the pair is those two.
	int hi = size() - 1;
	if (hi > 1)
	{
		while (true)
		{
			const int mid = (lo + hi) / 2;
			const RobotPose* middle = at(mid);
			if (middle->time == time)
				return PosePair(middle, middle);
			// For example, with poses at 0, 1, 2 and 3 and a time of 2.5, mid is 1 and then 2, lo
			// rises to 2, and the result is (2, 3).
			if (time > middle->time)
			{
				const bool narrowed = hi - mid <= 1;
				lo = mid;
				if (narrowed)
					break;
			}
			else
			{
				const bool narrowed = mid - lo <= 1;
				hi = mid;
				if (narrowed)
					break;
			}
		}
	}
	return PosePair(at(lo), at(hi));
}

RobotPoseSet RobotTrajectory::generate(int count) const
{
	RobotPoseSet samples;
	const auto span = period();
	if (!span || count < 1)
		return samples;
	// A single sample has no spacing to divide by: it is the period's start.
	const double step = count == 1 ? 0.0 : (span->second - span->first) / (count - 1);
	for (int i = 0; i < count; ++i)
		if (auto sample = interpolate(span->first + i * step))
			samples.insert(std::move(sample));
	return samples;
}

}  // namespace Robotics
}  // namespace Kestrova
