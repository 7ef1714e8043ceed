/*
 * Tests for the type-erased argument carriers. AnyConstRef and AnyRef wrap a borrowed object, and
 * Any owns or shares one. get<T>() yields an empty result when the carried type cannot be seen as
 * T. The tests fix which carriers each target type accepts, and they check that the views returned
 * alias the caller's storage. They also check that a tuple target yields element views and that a
 * type tag depends on the type alone, whatever carrier holds it. The last two tests check the
 * warnings a dense vector function logs when its arguments do not match.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/AnyConstRef.h"
#include "Source/MotionPlanning/Optimization/AnyRef.h"
#include "TestFunctions.h"

#include <Eigen/Geometry>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;

namespace {

using Pose = Eigen::Isometry3d;
using PosePair = std::tuple<Pose, Pose>;

// Stands in for a plain library type carried inside a tuple (as an interval partition is).
struct Partition
{
	double length = 0.0;
};
using PartitionAndWaypoints = std::tuple<Partition, std::vector<Eigen::VectorXd>>;

// One row of the acceptance table: a label printed on failure, a closure doing the lookup, and
// whether get should succeed.
struct AcceptanceCase
{
	std::string carrier;
	std::function<bool()> accepted;
	bool expected;
};

}  // namespace

TEST(TypeErasedArguments, AcceptedTagsPerType)
{
	Eigen::VectorXd vector = Eigen::VectorXd::LinSpaced(3, 1.0, 3.0);
	Eigen::Ref<const Eigen::VectorXd> constView(vector);
	Eigen::Ref<Eigen::VectorXd> mutableView(vector);
	double scalar = 2.0;
	Any anyVector(Eigen::VectorXd::Ones(2).eval());
	Any anyScalar(4.0);
	Pose pose = Pose::Identity();
	PosePair poses{pose, pose};
	// A tuple of reference wrappers, so that a PosePair target is tried through element references
	// as well as through a tuple of values.
	std::tuple<std::reference_wrapper<const Pose>, std::reference_wrapper<const Pose>> poseViews(pose, pose);
	Any anyPoses(poses);
	std::reference_wrapper<double> scalarWrapper(scalar);

	// Read-only vector targets accept a const Ref, or a double seen as a one-element vector. They
	// refuse a mutable Ref, an Any holding a double, and a pose. Writable targets do accept a
	// mutable Ref and an Any of double (for the double target). A PosePair is reachable from a
	// tuple of values, a tuple of reference wrappers or an Any of the tuple.
	const std::vector<AcceptanceCase> cases{
		{"domain vector from VectorXd", [&] { return AnyConstRef(vector).get<Eigen::VectorXd>().has_value(); }, true},
		{"domain vector from read-only view", [&] { return AnyConstRef(constView).get<Eigen::VectorXd>().has_value(); }, true},
		{"domain vector from mutable view", [&] { return AnyConstRef(mutableView).get<Eigen::VectorXd>().has_value(); }, false},
		{"domain vector from Any of vector", [&] { return AnyConstRef(anyVector).get<Eigen::VectorXd>().has_value(); }, true},
		{"domain vector from double", [&] { return AnyConstRef(scalar).get<Eigen::VectorXd>().has_value(); }, true},
		{"domain vector from Any of double", [&] { return AnyConstRef(anyScalar).get<Eigen::VectorXd>().has_value(); }, false},
		{"domain vector from pose", [&] { return AnyConstRef(pose).get<Eigen::VectorXd>().has_value(); }, false},
		{"codomain vector from VectorXd", [&] { return AnyRef(vector).get<Eigen::VectorXd>().has_value(); }, true},
		{"codomain vector from mutable view", [&] { return AnyRef(mutableView).get<Eigen::VectorXd>().has_value(); }, true},
		{"codomain vector from Any of vector", [&] { return AnyRef(anyVector).get<Eigen::VectorXd>().has_value(); }, true},
		{"codomain vector from double", [&] { return AnyRef(scalar).get<Eigen::VectorXd>().has_value(); }, true},
		{"codomain double from double", [&] { return AnyRef(scalar).get<double>().has_value(); }, true},
		{"codomain double from reference wrapper", [&] { return AnyRef(scalarWrapper).get<double>().has_value(); }, true},
		{"codomain double from Any of double", [&] { return AnyRef(anyScalar).get<double>().has_value(); }, true},
		{"codomain double from vector", [&] { return AnyRef(vector).get<double>().has_value(); }, false},
		{"pose pair from tuple", [&] { return AnyConstRef(poses).get<PosePair>().has_value(); }, true},
		{"pose pair from tuple of references", [&] { return AnyConstRef(poseViews).get<PosePair>().has_value(); }, true},
		{"pose pair from Any of tuple", [&] { return AnyConstRef(anyPoses).get<PosePair>().has_value(); }, true},
		{"pose pair from single pose", [&] { return AnyConstRef(pose).get<PosePair>().has_value(); }, false},
		{"pose from pose", [&] { return AnyConstRef(pose).get<Pose>().has_value(); }, true},
		{"pose from reference wrapper", [&] { return AnyConstRef(std::cref(pose)).get<Pose>().has_value(); }, true},
	};
	// Every row runs and prints its label, so one run reports all rows that mismatch.
	for (const AcceptanceCase& c : cases)
	{
		EXPECT_EQ(c.accepted(), c.expected) << c.carrier;
	}
}

TEST(TypeErasedArguments, TagsUseTheRuntimeTypeName)
{
	Eigen::VectorXd a(2), b(5);
	EXPECT_STREQ(TypeTag::of<Eigen::VectorXd>().name, "N5Eigen6MatrixIdLin1ELi1ELi0ELin1ELi1EEE");
	// A 2-element and a 5-element vector, one behind a const carrier and one behind a mutable one,
	// share a hash, so the tag does not depend on size or on the carrier.
	EXPECT_EQ(AnyConstRef(a).typeHash(), AnyRef(b).typeHash());
	EXPECT_STREQ(AnyConstRef(a).typeName(), "N5Eigen6MatrixIdLin1ELi1ELi0ELin1ELi1EEE");
	// Mutable and const Refs get distinct tags, which lets the domain lookup refuse a mutable
	// view.
	EXPECT_NE(TypeTag::of<Eigen::Ref<Eigen::VectorXd>>().hash, TypeTag::of<Eigen::Ref<const Eigen::VectorXd>>().hash);
}

TEST(TypeErasedArguments, ViewsShareTheReferencedData)
{
	Eigen::VectorXd vector = Eigen::VectorXd::Zero(3);
	// The view writes through to vector itself, as the next check on vector[1] shows.
	auto view = AnyRef(vector).get<Eigen::VectorXd>();
	ASSERT_TRUE(view);
	(*view)[1] = 5.0;
	EXPECT_EQ(vector[1], 5.0);
	// Equal data pointers show that the read-only view aliases vector too.
	EXPECT_EQ(AnyConstRef(vector).get<Eigen::VectorXd>()->data(), vector.data());

	double first = 1.0;
	double second = 2.0;
	AnyRef scalarCarrier(first);
	// A double seen as VectorXd gives a length-1 view over that double.
	auto scalarView = scalarCarrier.get<Eigen::VectorXd>();
	ASSERT_TRUE(scalarView);
	EXPECT_EQ(scalarView->size(), 1);
	(*scalarView)[0] = 7.0;
	EXPECT_EQ(first, 7.0);
	// Assigning a new AnyRef rebinds the carrier to second instead of writing through to first,
	// which keeps its 7.
	scalarCarrier = AnyRef(second);
	(*scalarCarrier.get<Eigen::VectorXd>())[0] = 8.0;
	EXPECT_EQ(second, 8.0);
	EXPECT_EQ(first, 7.0);

	Any buffer(Eigen::VectorXd::Zero(2).eval());
	(*AnyRef(buffer).get<Eigen::VectorXd>())[0] = 3.0;
	EXPECT_EQ((*buffer.get<Eigen::VectorXd>())[0], 3.0);
}

TEST(TypeErasedArguments, AnyOwnsOrSharesItsValue)
{
	auto shared = std::make_shared<Eigen::VectorXd>(Eigen::VectorXd::Constant(2, 1.5));
	// The Any shares the pointee, and its copy shares it as well, as the equal data pointers show.
	Any sharing = Any::fromSharedPtr(shared);
	Any copy = sharing;
	EXPECT_TRUE(copy.isSharedPtr());
	EXPECT_EQ(copy.get<Eigen::VectorXd>()->data(), shared->data());

	// An Any built from a value owns it, so copying gives the copy separate storage.
	Any owning(Eigen::VectorXd::Constant(2, 1.5).eval());
	Any ownCopy = owning;
	EXPECT_FALSE(ownCopy.isSharedPtr());
	EXPECT_NE(ownCopy.get<Eigen::VectorXd>()->data(), owning.get<Eigen::VectorXd>()->data());

	EXPECT_FALSE(Any(1.0).get<Eigen::VectorXd>());
	EXPECT_TRUE(Any(1.0).get<double>());
	// A null shared_ptr is refused with invalid_argument.
	EXPECT_THROW(Any::fromSharedPtr(std::shared_ptr<double>()), std::invalid_argument);

	AnyConstRef carrier(owning);
	// get<Any> gives a wrapper around the carried Any itself, whose address equals owning's.
	auto contained = carrier.get<Any>();
	ASSERT_TRUE(contained);
	EXPECT_EQ(&contained->get(), &owning);
}

TEST(TypeErasedArguments, TupleFormsReachEveryElement)
{
	PartitionAndWaypoints value{Partition{2.0}, {Eigen::VectorXd::Zero(2), Eigen::VectorXd::Zero(3)}};
	// The tuple form holds a reference wrapper to the Partition and indexable access into the
	// stored waypoints, and writes through both land in value.
	auto mutableForm = AnyRef(value).get<PartitionAndWaypoints>();
	ASSERT_TRUE(mutableForm);
	std::get<0>(*mutableForm).get().length = 4.0;
	std::get<1>(*mutableForm)[1][2] = 9.0;
	EXPECT_EQ(std::get<0>(value).length, 4.0);
	EXPECT_EQ(std::get<1>(value)[1][2], 9.0);

	Any held(value);
	// The Any holds a copy taken after those writes, so the read-only form sees 4.0 and 9.0.
	auto readOnly = AnyConstRef(held).get<PartitionAndWaypoints>();
	ASSERT_TRUE(readOnly);
	EXPECT_EQ(std::get<0>(*readOnly).get().length, 4.0);
	ASSERT_EQ(std::get<1>(*readOnly).size(), 2u);
	EXPECT_EQ(std::get<1>(*readOnly)[1][2], 9.0);
}

TEST(TypeErasedArguments, MismatchWarningsNameBothTypes)
{
	Testing::DenseSineMap f(Testing::denseMatrix(2, 2, 0.0));
	Any domainHolder(1.0);
	Any codomainHolder(Eigen::Isometry3d::Identity());
	AnyConstRef x(domainHolder);
	AnyRef y(codomainHolder);

	Log::ScopedCapture capture(Log::Debug);
	// The domain carries an Any of double and the codomain an Any of a pose, so both lookups fail
	// and each logs two warnings.
	auto [domain, codomain] = f.getDomainAndCodomain(x, y);
	EXPECT_FALSE(domain);
	EXPECT_FALSE(codomain);

	const TypeTag vectorTag = TypeTag::of<Eigen::VectorXd>();
	const TypeTag anyTag = TypeTag::of<Any>();
	// Expected order: the domain mismatch naming VectorXd as expected and Any as actual, then a
	// line naming the type inside the Any, then the same pair for the codomain.
	const std::vector<std::string> warnings = capture->texts(Log::Warning, "");
	ASSERT_EQ(warnings.size(), 4u);
	EXPECT_EQ(warnings[0],
		std::string("Incorrect value in the domain\nExpected name = ") + vectorTag.name + "\nActual name = " + anyTag.name +
			"\nActual hash   = " + std::to_string(anyTag.hash) + "\nExpected hash = " + std::to_string(vectorTag.hash));
	EXPECT_EQ(warnings[1],
		std::string("  The contained value is an Optimization::Any object\n  which contains the following type: \n  name: ") +
			TypeTag::of<double>().name + "\n   hash: " + std::to_string(TypeTag::of<double>().hash));
	EXPECT_EQ(warnings[2].rfind("Incorrect value in the codomain\nExpected name = ", 0), 0u);
	EXPECT_NE(warnings[3].find(TypeTag::of<Eigen::Isometry3d>().name), std::string::npos);
}

TEST(TypeErasedArguments, MutableViewAsDomainIsNamedInTheWarning)
{
	Testing::DenseSineMap f(Testing::denseMatrix(2, 2, 0.0));
	Eigen::VectorXd point = Eigen::VectorXd::Zero(2);
	Eigen::VectorXd result = Eigen::VectorXd::Zero(2);
	Eigen::Ref<Eigen::VectorXd> mutableView(point);

	Log::ScopedCapture capture(Log::Debug);
	// A call through the type-erased base: the mutable Ref is refused as the domain, and the
	// single warning names Ref<VectorXd> as the actual type.
	EXPECT_FALSE(f.AbstractFunctionBase::value(AnyConstRef(mutableView), AnyRef(result)));
	const std::vector<std::string> warnings = capture->texts(Log::Warning, "");
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_NE(
		warnings[0].find(std::string("\nActual name = ") + TypeTag::of<Eigen::Ref<Eigen::VectorXd>>().name), std::string::npos);
}
