/*
 * Three table-driven tests of the simulated UR controller. The first checks the trapezoid velocity
 * profile's timing and shape. The second checks the arm's forward and inverse kinematics, the pose
 * conversions and how far a moving SimulatedArm travels while stopping. The third checks how
 * ScriptAssembler splits streamed script text into whole programs and single statements within
 * byte limits.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Support/ur_rtde/simulation/ScriptAssembler.h"
#include "Support/ur_rtde/simulation/SimulatedArm.h"
#include "Support/ur_rtde/simulation/TrapezoidProfile.h"
#include "Support/ur_rtde/simulation/UrKinematics.h"

using namespace ur_rtde::simulation;

TEST(SimulatedController, TrapezoidTimingMatchesTheStandardProfile)
{
	struct Row
	{
		double distance, speed, acceleration, duration, peak;
	};
	// Durations worked out by hand from T = d/v + v/a, or 2·sqrt(d/a) for a triangle.
	const Row rows[] = {
		{1.0, 1.05, 1.4, 1.7024, 1.05},
		{0.5, 1.05, 1.4, 1.1952, 0.8367},
		{1.5707963, 0.5, 1.0, 3.6416, 0.5},
		{0.2, 0.25, 1.2, 1.0083, 0.25},
		{0.05, 0.25, 1.2, 0.4082, 0.2449},
		{0.1, 0.1, 0.2, 1.5, 0.1},
	};
	for (const Row& row : rows)
	{
		// A full trapezoid needs distance ≥ speed²/acceleration. Row one has 1.05²/1.4 = 0.7875 ≤
		// 1, so T = 1/1.05 + 1.05/1.4 = 1.7024. Row two's 0.5 is shorter, so it is a triangle with
		// T = 2·sqrt(0.5/1.4) = 1.1952 and peak sqrt(0.5·1.4) = 0.8367.
		const TrapezoidProfile profile(row.distance, row.speed, row.acceleration);
		EXPECT_NEAR(profile.duration(), row.duration, 1e-4) << row.distance;
		// The profile is symmetric, so its midpoint holds the peak speed and half the distance.
		EXPECT_NEAR(profile.velocity(profile.duration() / 2), row.peak, 1e-4) << row.distance;
		EXPECT_DOUBLE_EQ(profile.position(profile.duration()), row.distance);
		EXPECT_DOUBLE_EQ(profile.position(0.0), 0.0);
		EXPECT_NEAR(profile.position(profile.duration() / 2), row.distance / 2, 1e-12);
	}
	// With a fourth argument the duration is the given 4 s, longer than the 1.7024 s the limits
	// need, and the move still ends at its distance.
	const TrapezoidProfile stretched(1.0, 1.05, 1.4, 4.0);
	EXPECT_DOUBLE_EQ(stretched.duration(), 4.0);
	EXPECT_DOUBLE_EQ(stretched.position(4.0), 1.0);
}

TEST(SimulatedController, KinematicsRoundTripAndStopDistance)
{
	const UrKinematics kinematics(UrKinematics::ur5e());
	JointVector home;
	home << 0.0, -M_PI / 2, M_PI / 2, -M_PI / 2, -M_PI / 2, 0.0;
	// Expected positions worked out by hand from the DH table: at zero the arm is
	// stretched along -x (a2 + a3), offset by d4 + d6 along -y, d1 - d5 up; at home
	// the upper arm points up and the tool points down.
	struct Row
	{
		JointVector q;
		Eigen::Vector3d position;
	};
	const Row rows[] = {
		{JointVector::Zero(), {-0.8172, -0.2329, 0.0628}},
		{home, {-0.3922 - 0.0997, -0.1333, 0.1625 + 0.425 - 0.0996}},
	};
	for (const Row& row : rows)
		EXPECT_TRUE(kinematics.forward(row.q).translation().isApprox(row.position, 1e-9))
			<< kinematics.forward(row.q).translation();
	EXPECT_TRUE(kinematics.forward(home).linear().col(2).isApprox(Eigen::Vector3d(0, 0, -1), 1e-9));

	JointVector q;
	q << 0.3, -1.2, 1.4, -1.6, -1.5, 0.4;
	const Eigen::Isometry3d target = kinematics.forward(q);
	// The seed is q shifted by 0.05 rad per joint; the check compares poses, so any joint solution
	// that reaches the target passes.
	const auto solved = kinematics.inverse(target, q + JointVector::Constant(0.05));
	ASSERT_TRUE(solved);
	EXPECT_TRUE(kinematics.forward(*solved).isApprox(target, 1e-6));

	// A half-turn about y, where a rotation vector and its negation name the same rotation, so the
	// round trip is checked as transforms rather than as numbers.
	const std::array<double, 6> pose = {0.1, -0.2, 0.3, 0.0, M_PI, 0.0};
	const auto back = transformToPose(poseToTransform(pose));
	EXPECT_TRUE(poseToTransform(back).isApprox(poseToTransform(pose), 1e-12));

	// stopj(2.0) from 1.05 rad/s: 0.525 s and 0.2756 rad.
	SimulatedArm arm(kinematics, home);
	JointVector far = home;
	far[0] += 3.0;
	arm.startJointMove(far, 1.05, 1.4);
	const double dt = 0.002;
	for (int i = 0; i < 1000; ++i)  // 2 s: cruising at 1.05 rad/s
		arm.tick(dt);
	const double before = arm.q()[0];
	arm.stop(2.0);
	int ticks = 0;
	while (arm.isMoving() && ticks < 10000)
	{
		arm.tick(dt);
		++ticks;
	}
	// Braking at 2 rad/s² from 1.05 rad/s takes 1.05/2 = 0.525 s over 1.05²/(2·2) = 0.2756 rad;
	// the time may be off by the tick granularity.
	EXPECT_NEAR(ticks * dt, 0.525, 2 * dt);
	EXPECT_NEAR(arm.q()[0] - before, 0.2756, 1e-3);
}

TEST(SimulatedController, ScriptTextBecomesProgramsAndStatementsWithinItsLimits)
{
	struct Row
	{
		std::string what;
		std::vector<std::string> pieces;
		std::vector<std::string> programs;
		std::vector<std::string> statements;
		bool refused;
		size_t heldAfter;
	};
	// 16 bytes for a line, 40 for a program: the 20-byte line without a newline and the 45-byte
	// program (five 9-byte lines) go over, while the 22-byte program of the first row stays
	// within.
	const ScriptAssembler::Limits limits{16, 40};
	const std::vector<Row> rows = {
		{"a program in one piece", {"def a():\n  sync()\nend\n"}, {"def a():\n  sync()\nend\n"}, {}, false, 0},
		{"a program cut anywhere, with CR LF", {"sec b():\r", "\n  sy", "nc()\r\nen", "d\r\n"}, {"sec b():\n  sync()\nend\n"}, {},
			false, 0},
		{"statements between programs", {"stopj(2)\n\ndef c():\nend\nx\n"}, {"def c():\nend\n"}, {"stopj(2)", "x"}, false, 0},
		{"an unfinished line is held", {"stopj(2"}, {}, {}, false, 7},
		{"a line over its limit", {"0123456789", "0123456789"}, {}, {}, true, 0},
		{"a program over its limit", {"def d():\n", "  sync()\n", "  sync()\n", "  sync()\n", "  sync()\n"}, {}, {}, true, 0},
	};
	for (const Row& row : rows)
	{
		ScriptAssembler assembler(limits);
		std::vector<std::string> programs;
		std::vector<std::string> statements;
		bool refused = false;
		for (const std::string& piece : row.pieces)
		{
			try
			{
				// The first callback receives each complete program, the second each statement
				// outside a program; blank lines yield nothing and CR LF arrives as LF.
				assembler.append(
					piece.data(), piece.size(), [&](const std::string& p) { programs.push_back(p); },
					[&](const std::string& s) { statements.push_back(s); });
			}
			catch (const std::length_error&)
			{
				refused = true;
				break;
			}
		}
		EXPECT_EQ(programs, row.programs) << row.what;
		EXPECT_EQ(statements, row.statements) << row.what;
		EXPECT_EQ(refused, row.refused) << row.what;
		// Bytes after the last newline stay buffered: the unfinished "stopj(2" leaves 7.
		EXPECT_EQ(assembler.bufferedBytes(), row.heldAfter) << row.what;
	}
}
