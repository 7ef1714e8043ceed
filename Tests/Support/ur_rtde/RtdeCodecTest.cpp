/*
 * Checks the RTDE encoding helpers on their own, from raw bytes up to whole setup replies, with no
 * socket involved. ByteWriter and ByteReader must turn values into big-endian bytes and back;
 * PackageAssembler cuts a byte stream into typed packages; OutputRecipe and DataPackageReader
 * decode data packages against the variables a recipe names; the setup-reply decoders either
 * accept the controller's answer or throw ProtocolError. Most cases are rows of a table run in a
 * loop, with each row's text attached to its failures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Support/ur_rtde/ByteReader.h"
#include "Support/ur_rtde/ByteWriter.h"
#include "Support/ur_rtde/DataPackageReader.h"
#include "Support/ur_rtde/OutputRecipe.h"
#include "Support/ur_rtde/PackageAssembler.h"
#include "Support/ur_rtde/ProtocolError.h"
#include "Support/ur_rtde/SetupReplies.h"

using namespace ur_rtde;

namespace {

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST(RtdeCodec, ValuesAreBigEndianBothWays)
{
	// One value: how to write it, the exact bytes expected, and a check that reading those bytes
	// gives the same value back.
	struct Row
	{
		const char* what;
		std::function<void(ByteWriter&)> write;
		Bytes bytes;
		std::function<bool(ByteReader&)> readBack;
	};
	const std::vector<Row> rows = {
		{"double 12.5", [](ByteWriter& w) { w.putDouble(12.5); }, {0x40, 0x29, 0, 0, 0, 0, 0, 0},
			[](ByteReader& r) { return r.getDouble() == 12.5; }},
		{"double 500", [](ByteWriter& w) { w.putDouble(500.0); }, {0x40, 0x7F, 0x40, 0, 0, 0, 0, 0},
			[](ByteReader& r) { return r.getDouble() == 500.0; }},
		{"int32 -2", [](ByteWriter& w) { w.putInt32(-2); }, {0xFF, 0xFF, 0xFF, 0xFE},
			[](ByteReader& r) { return r.getInt32() == -2; }},
		{"uint32 2", [](ByteWriter& w) { w.putUInt32(2); }, {0, 0, 0, 2}, [](ByteReader& r) { return r.getUInt32() == 2u; }},
		{"uint64 bits 0 and 17", [](ByteWriter& w) { w.putUInt64((1u << 17) | 1u); }, {0, 0, 0, 0, 0, 0x02, 0, 0x01},
			[](ByteReader& r) { return r.getUInt64() == ((1u << 17) | 1u); }},
		{"uint16 2", [](ByteWriter& w) { w.putUInt16(2); }, {0, 2}, [](ByteReader& r) { return r.getUInt16() == 2; }},
	};
	// Each row is written into a fresh buffer and compared byte for byte, then read back from the
	// expected bytes rather than the written ones, so a reader and writer that erred in the same
	// way would still fail; remaining() of zero shows the read used exactly the row's width.
	for (const Row& row : rows)
	{
		Bytes written;
		ByteWriter writer(written);
		row.write(writer);
		EXPECT_EQ(written, row.bytes) << row.what;
		ByteReader reader(row.bytes.data(), row.bytes.size());
		EXPECT_TRUE(row.readBack(reader)) << row.what;
		EXPECT_EQ(reader.remaining(), 0u) << row.what;
	}
	// Any nonzero byte reads as true, 0xFF as well as 0x01.
	for (uint8_t byte : {uint8_t{0x00}, uint8_t{0x01}, uint8_t{0xFF}})
	{
		ByteReader reader(&byte, 1);
		EXPECT_EQ(reader.getBool(), byte != 0);
	}
	// Three bytes cannot hold a uint32, so the read throws instead of returning part of a value.
	const Bytes short3 = {1, 2, 3};
	ByteReader shortReader(short3.data(), short3.size());
	EXPECT_THROW(shortReader.getUInt32(), ProtocolError);
}

TEST(RtdeCodec, AssemblerCutsPackagesOutOfAnyChunking)
{
	// Each package starts with a two-byte big-endian size that counts the three header bytes, then
	// a type byte: the size 4 here leaves one payload byte, and the size 3 of the next package
	// leaves none.
	const Bytes versionReply = {0x00, 0x04, 0x56, 0x01};
	const Bytes empty = {0x00, 0x03, 0x53};
	const Bytes text = {0x00, 0x06, 0x4D, 0x01, 0x41, 0x03};
	Bytes stream;
	for (const Bytes* package : {&versionReply, &empty, &text})
		stream.insert(stream.end(), package->begin(), package->end());

	// Every way of cutting the stream in two pieces, and one byte at a time.
	std::vector<std::vector<size_t>> cuttings;
	// For this 13-byte stream the cuts run from 0 to 13, so empty first and last pieces are
	// included, plus one cutting into thirteen single bytes; every cutting must give the same
	// three packages.
	for (size_t cut = 0; cut <= stream.size(); ++cut)
		cuttings.push_back({cut, stream.size() - cut});
	cuttings.push_back(std::vector<size_t>(stream.size(), 1));
	for (const auto& pieces : cuttings)
	{
		PackageAssembler assembler;
		std::vector<std::pair<uint8_t, Bytes>> packages;
		size_t offset = 0;
		for (size_t piece : pieces)
		{
			assembler.append(stream.data() + offset, piece);
			offset += piece;
			uint8_t type = 0;
			Bytes payload;
			// next() is drained after every piece because one piece can complete several packages,
			// while a piece that ends inside a header or payload must yield nothing yet.
			while (assembler.next(type, payload))
				packages.emplace_back(type, payload);
		}
		ASSERT_EQ(packages.size(), 3u);
		EXPECT_EQ(packages[0], std::make_pair(uint8_t{0x56}, Bytes{0x01}));
		EXPECT_EQ(packages[1], std::make_pair(uint8_t{0x53}, Bytes{}));
		EXPECT_EQ(packages[2], std::make_pair(uint8_t{0x4D}, Bytes{0x01, 0x41, 0x03}));
		// Nothing may stay buffered once the last package is cut.
		EXPECT_EQ(assembler.bufferedBytes(), 0u);
	}

	PackageAssembler broken;
	// A size of 2 is below the three header bytes it must include, so next() throws instead of
	// waiting for more bytes.
	const Bytes tooSmall = {0x00, 0x02, 0x55};
	broken.append(tooSmall.data(), tooSmall.size());
	uint8_t type = 0;
	Bytes payload;
	EXPECT_THROW(broken.next(type, payload), ProtocolError);
	// encodePackage adds the header: 3 header bytes plus 2 payload bytes give the size 5.
	EXPECT_EQ(encodePackage(0x56, {0x00, 0x02}), (Bytes{0x00, 0x05, 0x56, 0x00, 0x02}));
}

TEST(RtdeCodec, OutputRecipeRefusesWhatItCannotDecode)
{
	try
	{
		// Two of the five types are NOT_FOUND; the error must list both names, comma-separated in
		// recipe order, not only the first.
		OutputRecipe({1}, {"timestamp", "actual_q", "no_such_variable", "safety_mode", "other_unknown"},
			{"DOUBLE", "VECTOR6D", "NOT_FOUND", "INT32", "NOT_FOUND"});
		FAIL() << "a recipe with unknown variables was accepted";
	}
	catch (const ProtocolError& error)
	{
		const std::string message = error.what();
		EXPECT_NE(message.find("no_such_variable, other_unknown"), std::string::npos) << message;
	}
	// The answered types must match the names one for one: one type for two names is refused, and
	// so is DOUBLE for actual_q, which the tests elsewhere answer as VECTOR6D.
	EXPECT_THROW(OutputRecipe(1, {"timestamp", "actual_q"}, {"DOUBLE"}), ProtocolError);
	EXPECT_THROW(OutputRecipe(1, {"actual_q"}, {"DOUBLE"}), ProtocolError);

	const OutputRecipe recipe(3, {"timestamp", "runtime_state", "output_int_register_25", "joint_temperatures"},
		{"DOUBLE", "UINT32", "INT32", "VECTOR6D"});
	// The recipe id byte, then DOUBLE 8, UINT32 4, INT32 4 and VECTOR6D as six doubles of 8 bytes:
	// 1 + 8 + 4 + 4 + 48 = 65 bytes.
	EXPECT_EQ(recipe.payloadSize(), 1u + 8 + 4 + 4 + 48);
	Bytes payload;
	ByteWriter writer(payload);
	// The payload is written in recipe order after the id byte 3; the value of
	// output_int_register_25 lands at index 25 of outputIntRegisters.
	writer.putUInt8(3);
	writer.putDouble(12.5);
	writer.putUInt32(2);
	writer.putInt32(-7);
	for (int i = 0; i < 6; ++i)
		writer.putDouble(30.0 + i);
	RobotState::Values values;
	recipe.decode(payload.data(), payload.size(), values);
	EXPECT_EQ(values.timestamp, 12.5);
	EXPECT_EQ(values.runtimeState, 2u);
	EXPECT_EQ(values.outputIntRegisters[25], -7);
	// presentFields has a bit for each variable the recipe carries, so actual_q, absent from this
	// recipe, stays unset.
	EXPECT_TRUE(values.presentFields & fieldBit(RobotState::Field::Timestamp));
	EXPECT_FALSE(values.presentFields & fieldBit(RobotState::Field::ActualQ));

	// A package for another recipe or of another length leaves the values alone.
	RobotState::Values untouched;
	Bytes otherId = payload;
	otherId[0] = 4;
	// A package with another id, or one byte short, throws; the checks after show that nothing was
	// written into the values before the throw.
	EXPECT_THROW(recipe.decode(otherId.data(), otherId.size(), untouched), ProtocolError);
	EXPECT_THROW(recipe.decode(payload.data(), payload.size() - 1, untouched), ProtocolError);
	EXPECT_EQ(untouched.timestamp, 0.0);
	EXPECT_EQ(untouched.presentFields, 0u);
}

TEST(RtdeCodec, DataPackagesThatCannotBeTheRobotsStateAreRefused)
{
	// The payload layout is the id byte, timestamp, six joints, analog input, double register and
	// an int32: 1 + 8 + 48 + 8 + 8 + 4 = 77 bytes.
	const OutputRecipe recipe(1, {"timestamp", "actual_q", "tool_analog_input0", "output_double_register_24", "robot_mode"},
		{"DOUBLE", "VECTOR6D", "DOUBLE", "DOUBLE", "INT32"});
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	struct Row
	{
		std::string what;
		double timestamp;
		double joint3;
		double analog;
		double registerValue;
		DataPackageReader::Verdict verdict;
		// The reason is searched for this text; an empty text matches any reason, since find of an
		// empty string returns 0.
		std::string reasonNames;
	};
	using V = DataPackageReader::Verdict;
	// One connection's packages, in order: a refused one leaves the newest
	// accepted time where it was.
	const Row rows[] = {
		{"a first package", 10.0, 0.5, 4.0, 1.0, V::Accepted, ""},
		{"a joint that is not a number", 10.002, nan, 4.0, 1.0, V::NotFinite, "actual_q"},
		{"an infinite analog input", 10.004, 0.5, inf, 1.0, V::NotFinite, "tool_analog_input0"},
		{"a register at minus infinity", 10.006, 0.5, 4.0, -inf, V::NotFinite, "output_double_register_24"},
		{"a timestamp that is not a number", nan, 0.5, 4.0, 1.0, V::NotFinite, "timestamp"},
		{"time going backwards", 9.5, 0.5, 4.0, 1.0, V::TimeWentBack, "9.5"},
		{"the next package", 10.008, 0.75, 5.0, 2.0, V::Accepted, ""},
		{"the same time again", 10.008, 0.75, 5.0, 2.0, V::Accepted, ""},
		{"back to before the last accepted", 10.004, 0.5, 4.0, 1.0, V::TimeWentBack, "10.008"},
	};
	// One reader serves all rows in order, so it carries the newest accepted timestamp from row to
	// row; a refused row leaves that timestamp and the decoded values unchanged.
	DataPackageReader reader(recipe);
	RobotState::Values values;
	double acceptedTimestamp = 0.0;
	for (const Row& row : rows)
	{
		Bytes payload;
		ByteWriter writer(payload);
		writer.putUInt8(1);
		writer.putDouble(row.timestamp);
		for (int i = 0; i < 6; ++i)
			writer.putDouble(i == 3 ? row.joint3 : 0.1 * i);
		writer.putDouble(row.analog);
		writer.putDouble(row.registerValue);
		writer.putInt32(7);
		const auto result = reader.read(payload.data(), payload.size(), values);
		EXPECT_EQ(result.verdict, row.verdict) << row.what;
		EXPECT_NE(result.reason.find(row.reasonNames), std::string::npos) << row.what << ": " << result.reason;
		// acceptedTimestamp moves only on Accepted rows, so after the refused 9.5 the values still
		// hold 10.0, and after the last, refused row they still hold 10.008; an equal timestamp
		// counts as accepted.
		if (row.verdict == V::Accepted)
			acceptedTimestamp = row.timestamp;
		EXPECT_EQ(values.timestamp, acceptedTimestamp) << row.what;
		// Whatever a row carried, no NaN or infinity may reach the decoded values.
		EXPECT_TRUE(std::isfinite(values.actualQ[3]) && std::isfinite(values.toolAnalogInput0) &&
			std::isfinite(values.outputDoubleRegisters[24]))
			<< row.what;
	}
	// Three bytes cannot match the 77-byte layout, so the verdict is WrongLayout and the values
	// keep 10.008 from the last accepted row.
	const Bytes wrongLength = {1, 0, 0};
	EXPECT_EQ(reader.read(wrongLength.data(), wrongLength.size(), values).verdict, V::WrongLayout);
	EXPECT_EQ(values.timestamp, 10.008);
}

TEST(RtdeCodec, SetupRepliesThatRefuseOrBreakTheRequestEndTheHandshake)
{
	// A setup reply's payload: the recipe id byte followed by the comma-separated type names as
	// text.
	const auto reply = [](uint8_t id, const std::string& types) {
		Bytes payload{id};
		payload.insert(payload.end(), types.begin(), types.end());
		return payload;
	};
	const std::string peer = "192.0.2.1:30004";
	struct Row
	{
		std::string what;
		std::function<void()> decode;
		std::string refusal;  // empty: accepted
	};
	const std::vector<std::string> outputs = {"timestamp", "actual_q"};
	const std::vector<std::string> inputs = {"input_int_register_24", "input_double_register_24"};
	const std::vector<DataType> inputTypes = {DataType::Int32, DataType::Double};
	// Output replies are judged on the id and the types; input replies are also judged on each
	// type matching the requested one, on the type count matching the name count, on IN_USE for a
	// register held elsewhere, and on id 0 as a refusal.
	const std::vector<Row> rows = {
		{"outputs accepted", [&] { decodeOutputSetup(outputs, reply(1, "DOUBLE,VECTOR6D"), peer); }, ""},
		{"output recipe id 0", [&] { decodeOutputSetup(outputs, reply(0, "DOUBLE,VECTOR6D"), peer); }, "recipe with id 0"},
		{"an unknown output", [&] { decodeOutputSetup(outputs, reply(1, "DOUBLE,NOT_FOUND"), peer); }, "actual_q"},
		{"an empty output reply", [&] { decodeOutputSetup(outputs, {}, peer); }, "payload ends after 0 bytes"},
		{"inputs accepted", [&] { decodeInputSetup(inputs, inputTypes, reply(2, "INT32,DOUBLE"), peer); }, ""},
		{"an input held elsewhere", [&] { decodeInputSetup(inputs, inputTypes, reply(0, "IN_USE,DOUBLE"), peer); },
			"fieldbus adapter (EtherNet/IP, PROFINET, MODBUS) already controls the RTDE inputs input_int_register_24 of"},
		{"input recipe id 0", [&] { decodeInputSetup(inputs, inputTypes, reply(0, "INT32,DOUBLE"), peer); },
			"refused the RTDE input recipe"},
		{"an input of another type", [&] { decodeInputSetup(inputs, inputTypes, reply(2, "INT32,INT32"), peer); },
			"input_double_register_24 (INT32)"},
		{"fewer input types than names", [&] { decodeInputSetup(inputs, inputTypes, reply(2, "INT32"), peer); },
			"answered 1 types for 2"},
	};
	// A row passes only if it throws ProtocolError exactly when refusal is non-empty and the
	// message contains that text; an exception of any other type leaves the loop and fails the
	// test.
	for (const Row& row : rows)
	{
		try
		{
			row.decode();
			EXPECT_TRUE(row.refusal.empty()) << row.what << " was accepted";
		}
		catch (const ProtocolError& error)
		{
			EXPECT_FALSE(row.refusal.empty()) << row.what << ": " << error.what();
			EXPECT_NE(std::string(error.what()).find(row.refusal), std::string::npos) << row.what << ": " << error.what();
		}
	}
}
