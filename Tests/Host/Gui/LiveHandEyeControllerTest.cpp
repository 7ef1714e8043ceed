/*
 * Checks that each click of the live hand-eye panel's record button stores one pose pair from the
 * latest poses of its two tracking streams. It also checks that clear empties them, and that the
 * sample-count label follows through the GUI thread's event queue.
 */
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Host/Data/TrackingStream.h"
#include "Host/Data/TrackingStreamData.h"
#include "Host/Gui/LiveHandEyeControllers.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Threading/RunOnMainThread.h"
#include "Host/Vision/LiveHandEyeCalibrationAlgorithm.h"
#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;

namespace {

// A tracking stream whose open, close, start and stop succeed with no device behind them; send
// emits one instrument carrying the given pose.
class ManualStream : public TrackingStream
{
public:
	ManualStream()
		: TrackingStream("manual")
	{}
	void send(const Eigen::Matrix4d& pose)
	{
		TrackingInstrument instrument;
		instrument.matrix = pose;
		emitData(std::make_shared<TrackingStreamData>(this, std::vector<TrackingInstrument>{instrument}));
	}

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
};

}  // namespace

TEST(LiveHandEyeController, RecordsPosePairsAndShowsTheirNumber)
{
	Testing::qtApplication();
	QtHelpers::installQtMainThreadDispatcher();
	ManualStream hand, eye;
	LiveHandEyeCalibrationAlgorithm algorithm(&hand, &eye);
	LiveHandEyeCalibrationController panel(&algorithm);
	panel.init();
	ASSERT_NE(panel.recordButton(), nullptr);
	// Both streams send a pose first, so recording has a pair to take.
	hand.send(Eigen::Matrix4d::Identity());
	eye.send(Eigen::Matrix4d::Identity());
	panel.recordButton()->click();
	panel.recordButton()->click();
	// The algorithm counts synchronously, while the label waits for events to be processed.
	EXPECT_EQ(algorithm.numSamples(), 2);
	// The count arrives through the GUI thread's event queue.
	QCoreApplication::processEvents();
	EXPECT_EQ(panel.samplesLabel()->text(), "2 pose pair(s)");
	panel.clearButton()->click();
	QCoreApplication::processEvents();
	EXPECT_EQ(algorithm.numSamples(), 0);
	EXPECT_EQ(panel.samplesLabel()->text(), "0 pose pair(s)");
	// Resets the global dispatcher so later tests do not post into this one.
	QtHelpers::setMainThreadDispatcher({});
}
