/*
 * Implements two algorithms that produce tracking sequences: one appends random poses, the other
 * interpolates a copied input sequence with the chosen SE(3) method and samples it at step 0.01.
 * Each keeps its result in a sequence it owns. takeOutput moves that sequence into an owning list
 * through handOver, which leaves a new empty sequence behind so the algorithm stays usable. Each
 * compute sets the status to Success or Error and logs every refusal.
 */
#include "Source/MotionPlanning/Algorithms/TrackingSequenceAlgorithms.h"

#include "Host/Core/Log.h"
#include "Host/Data/TrackingSequence.h"
#include "Source/Common/AlgorithmCompatibility.h"
#include "Source/MotionPlanning/SE3.h"
#include "Source/MotionPlanning/TrackingSequenceInterpolation.h"

#include <string>

namespace Kestrova {
namespace Robotics {
namespace MotionPlanning {

namespace {

const char* const logCategory = "Robotics.MotionPlanning.Algorithms";
constexpr double samplingStep = 0.01;

/// The list holding the sequence, if there is one, and the empty sequence that replaces it.
OwningDataList handOver(std::unique_ptr<TrackingSequence>& sequence)
{
	OwningDataList list;
	list.add(std::move(sequence));
	// Replacing the moved-from pointer keeps output non-null, so RandomTrackingSequence can keep
	// appending after its sequence has been taken.
	sequence = std::make_unique<TrackingSequence>("");
	return list;
}

}  // namespace

RandomTrackingSequence::RandomTrackingSequence()
	: output(std::make_unique<TrackingSequence>(""))
{}

RandomTrackingSequence::~RandomTrackingSequence() = default;

bool RandomTrackingSequence::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createForAnyInput<RandomTrackingSequence>(data, algorithm);
}

void RandomTrackingSequence::compute()
{
	// A pose takes some 150 bytes: a million of them is a generous test sequence,
	// while a typo with more digits must not exhaust the memory.
	constexpr unsigned long largestCount = 1000000;
	// Checked before anything is appended: a request for 1000001 poses is refused and leaves the
	// gathered sequence unchanged, while 1000000 are generated.
	if (numberOfPoints.value() > largestCount)
	{
		Log::log(Log::Error, logCategory,
			"numberOfPoints " + std::to_string(numberOfPoints.value()) + " is more than " + std::to_string(largestCount) +
				"; ask for fewer poses");
		setStatus(Error);
		return;
	}
	for (unsigned long i = 0; i < numberOfPoints.value(); ++i)
	{
		// Appends to whatever an earlier compute left, since output is only replaced by
		// takeOutput.
		output->add(SE3::random().matrix());
	}
	setStatus(Success);
}

OwningDataList RandomTrackingSequence::takeOutput()
{
	return handOver(output);
}

SE3Interpolator::SE3Interpolator(const TrackingSequence& sequence)
	: input(std::make_unique<TrackingSequence>(sequence))
	, output(std::make_unique<TrackingSequence>(""))
{
	interpolationMethod.setLabel("Interpolation Method");
	interpolationMethod.setAttribute("values", "BSpline,MinVelNorm,MinVelJerk");
	interpolationMethod.setParamType(PropertiesDetail::EnumChoice);
}

SE3Interpolator::~SE3Interpolator() = default;

bool SE3Interpolator::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createOnSingle<SE3Interpolator, TrackingSequence>(data, algorithm);
}

void SE3Interpolator::compute()
{
	// Returns before output is touched, so the result of an earlier computation stays available to
	// takeOutput.
	if (input->size() < 2)
	{
		Log::log(Log::Error, logCategory, "Cannot interpolate one point");
		setStatus(Error);
		return;
	}
	// Cleared first so that a method value matching no case, or an interpolator that yields
	// nothing, leaves output null and takes the error path below.
	output.reset();
	switch (interpolationMethod.value())
	{
		case BSpline: output = trackingSequenceInterpolator(*input, samplingStep); break;
		case MinVelNorm: output = trackingSequenceInterpolatorWithMinVelInChart(*input, samplingStep); break;
		case MinVelJerk: output = trackingSequenceInterpolatorWithMinVelJerkInChart(*input, k.value(), samplingStep); break;
	}
	if (output)
	{
		setStatus(Success);
		return;
	}
	// The interpolators report their own failures; an unavailable or unknown method is reported here.
	const int method = static_cast<int>(interpolationMethod.value());
	if (method == MinVelNorm || method == MinVelJerk)
	{
		Log::log(Log::Error, logCategory,
			std::string("The interpolation method ") + (method == MinVelNorm ? "MinVelNorm" : "MinVelJerk") +
				" is not available; set interpolationMethod to BSpline (0)");
	}
	else if (method != BSpline)
	{
		Log::log(Log::Error, logCategory,
			"Unknown interpolation method " + std::to_string(method) + "; use BSpline (0), MinVelNorm (1) or MinVelJerk (2)");
	}
	setStatus(Error);
}

OwningDataList SE3Interpolator::takeOutput()
{
	return handOver(output);
}

}  // namespace MotionPlanning
}  // namespace Robotics
}  // namespace Kestrova
