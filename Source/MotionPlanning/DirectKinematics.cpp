/*
 * Evaluates the tip pose and Jacobian of a KDL chain read from URDF text. Impl parses the text,
 * builds the KDL tree, extracts the base-to-tip chain and creates a position solver and a Jacobian
 * solver with work arrays sized to its joints. The public class forwards every evaluation to Impl.
 * tipPose stores the joint vector that tipJacobian then reads, so the two must run in that order.
 * PolynomialDirectKinematics hands a new DirectKinematics to PolynomialLift.
 */
#include "Source/MotionPlanning/DirectKinematics.h"

#include "Host/Core/Log.h"
#include "Support/kdl_parser/KdlParser.h"
#include "Support/urdf_text/UrdfText.h"

#include <kdl/chain.hpp>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainjnttojacsolver.hpp>
#include <kdl/jacobian.hpp>
#include <kdl/jntarray.hpp>
#include <kdl/tree.hpp>

#include <utility>

namespace Kestrova::Robotics::MotionPlanning {

namespace {

const char* const logCategory = "Robotics.MotionPlanning.DirectKinematics";

void logError(const std::string& text)
{
	Log::log(Log::Error, logCategory, text);
}

}  // namespace

/// The chain and its solvers; the chain stays empty when the description or the
/// chain cannot be read, so that evaluations fail instead of reading a missing model.
struct DirectKinematics::Impl
{
	Impl(std::string urdfText, std::string base, std::string tip)
		: urdf(std::move(urdfText))
		, baseLink(std::move(base))
		, tipLink(std::move(tip))
	{
		std::string problem;
		const auto model = urdf_text::parse(urdf, &problem);
		if (!model)
		{
			logError("Cannot load urdf");
			if (!problem.empty())
				logError(problem);
		}
		else if (KDL::Tree tree("root"); !kdl_parser::treeFromUrdfModel(*model, tree))
		{
			logError("Cannot build the kinematic tree of the urdf");
		}
		else if (!tree.getChain(baseLink, tipLink, chain))
		{
			// Whatever getChain left in the chain is discarded, so an unfound chain is always
			// empty and tipPose refuses it.
			chain = KDL::Chain();
			logError("Could not get the chain " + baseLink + "->" + tipLink);
		}
		// The solvers and arrays are built even for an empty chain, with zero joints, so the
		// pointers are never null.
		positionSolver = std::make_unique<KDL::ChainFkSolverPos_recursive>(chain);
		jacobianSolver = std::make_unique<KDL::ChainJntToJacSolver>(chain);
		joints.resize(chain.getNrOfJoints());
		jacobian.resize(chain.getNrOfJoints());
	}

	/// The pose of the tip for q (q's length checked against the chain); false after a message.
	bool tipPose(const Eigen::Ref<const Eigen::VectorXd>& q, Eigen::Isometry3d& pose)
	{
		if (chain.getNrOfSegments() == 0)
		{
			logError("Failed to compute direct DirectKinematics: there is no chain " + baseLink + "->" + tipLink);
			return false;
		}
		// A chain of six joints given seven values ends here, with both counts in the message.
		if (q.size() != static_cast<Eigen::Index>(joints.rows()))
		{
			logError("Failed to compute direct DirectKinematics: the chain " + baseLink + "->" + tipLink + " has " +
				std::to_string(joints.rows()) + " joints, the joint vector " + std::to_string(q.size()) + " values");
			return false;
		}
		// Kept in the shared work array: tipJacobian reads these values instead of taking q.
		joints.data = q;
		KDL::Frame frame;
		// Segment number -1 asks KDL for the pose at the end of the whole chain.
		if (const int r = positionSolver->JntToCart(joints, frame, -1); r != 0)
		{
			logError("Failed to compute direct DirectKinematics with error " + std::to_string(r) + " (" +
				positionSolver->strError(r) + ")");
			return false;
		}
		// Make4x4 writes row by row, so m[4 * r + c] is row r, column c; the x translation, for
		// example, sits at m[3].
		double m[16];
		frame.Make4x4(m);
		for (int r = 0; r < 4; ++r)
		{
			for (int c = 0; c < 4; ++c)
			{
				pose.matrix()(r, c) = m[4 * r + c];
			}
		}
		return true;
	}

	bool tipJacobian(Optimization::DenseJacobianRef& J)
	{
		// The Jacobian is taken at the joints that the last tipPose stored; their length is not
		// checked again here.
		if (const int r = jacobianSolver->JntToJac(joints, jacobian, -1); r != 0)
		{
			logError("Failed to compute differential direct DirectKinematics with error " + std::to_string(r) + " (" +
				jacobianSolver->strError(r) + ")");
			return false;
		}
		J = jacobian.data;
		return true;
	}

	// The description and link names are kept so that the copy constructor can rebuild the chain
	// and solvers from scratch.
	const std::string urdf;
	const std::string baseLink;
	const std::string tipLink;
	KDL::Chain chain;
	std::unique_ptr<KDL::ChainFkSolverPos_recursive> positionSolver;
	std::unique_ptr<KDL::ChainJntToJacSolver> jacobianSolver;
	KDL::JntArray joints;
	KDL::Jacobian jacobian;
};

DirectKinematics::DirectKinematics(const std::string& urdf, const std::string& baseLink, const std::string& tipLink)
	: AbstractFunctionDenseDifferential<Eigen::VectorXd, Eigen::Isometry3d>(0, 6)
	, impl(std::make_unique<Impl>(urdf, baseLink, tipLink))
{
	// The domain size is known only once Impl has read the chain; when loading failed it stays 0.
	domainDimensionRef() = static_cast<int>(impl->chain.getNrOfJoints());
}

DirectKinematics::DirectKinematics(const DirectKinematics& other)
	: DirectKinematics(other.impl->urdf, other.impl->baseLink, other.impl->tipLink)
{}

DirectKinematics::~DirectKinematics() = default;

Optimization::Any DirectKinematics::codomainBufferImpl() const
{
	return Optimization::Any(Eigen::Isometry3d::Identity());
}

bool DirectKinematics::valueImpl(const Eigen::Ref<const Eigen::VectorXd>& q, Eigen::Isometry3d& pose) const
{
	return impl->tipPose(q, pose);
}

bool DirectKinematics::valueAndDifferentialDenseImpl(
	const Eigen::Ref<const Eigen::VectorXd>& q, Eigen::Isometry3d& pose, Optimization::DenseJacobianRef& J) const
{
	// The && keeps the order: the Jacobian is computed only after tipPose has checked q and stored
	// it in the work array.
	return impl->tipPose(q, pose) && impl->tipJacobian(J);
}

PolynomialDirectKinematics::PolynomialDirectKinematics(const std::string& urdf, const std::string& baseLink,
	const std::string& tipLink, std::uint64_t numberOfIntervals, std::uint64_t nglp)
	: PolynomialLift(std::make_unique<DirectKinematics>(urdf, baseLink, tipLink), numberOfIntervals, nglp)
{}

PolynomialDirectKinematics::~PolynomialDirectKinematics() = default;

}  // namespace Kestrova::Robotics::MotionPlanning
