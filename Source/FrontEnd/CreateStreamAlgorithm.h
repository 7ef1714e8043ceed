#pragma once

#include <exception>
#include <future>
#include <memory>
#include <string>

#include "Host/Algorithms/StreamAlgorithm.h"
#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"

namespace Kestrova {

/// What the stream-creating algorithms remember of their configuration: a copy
/// of the last properties (handed to the stream they make) and whether the
/// stream is opened and started.
class StreamCreationSettings
{
public:
	StreamCreationSettings(bool open, bool start)
		: m_open(open)
		, m_start(start)
	{}

	/// Keeps a copy of the block, passes it to an existing stream and reads the
	/// open and start flags ("open", "autoOpen", "connect"; "start", "autoStart").
	void configure(const Properties& properties, Stream* stream)
	{
		m_stored = std::make_unique<Properties>();
		m_stored->copyFrom(properties);
		if (stream)
			stream->configure(&properties);
		readFirstFlag(properties, {"open", "autoOpen", "connect"}, m_open);
		readFirstFlag(properties, {"start", "autoStart"}, m_start);
	}

	/// The stream's configuration when there is a stream, else the stored copy.
	void configuration(Properties& properties, const Stream* stream) const
	{
		if (stream)
			stream->configuration(&properties);
		else if (m_stored)
			properties.copyFrom(*m_stored);
	}

	void applyTo(Stream& stream) const
	{
		if (m_stored)
			stream.configure(m_stored.get());
	}

	bool open() const { return m_open; }
	bool start() const { return m_start; }

private:
	static void readFirstFlag(const Properties& properties, std::initializer_list<const char*> keys, bool& value)
	{
		for (const char* key : keys)
			if (properties.hasParam(key))
			{
				properties.param(key, value);
				return;
			}
	}

	std::unique_ptr<Properties> m_stored;
	bool m_open;
	bool m_start;
};

/// Names of the streams the stream-creating algorithms make.
template <typename T>
struct StreamCreationName;

/// What both stream-creating algorithms share: the stream they made, their
/// remembered configuration, and the open-then-start sequence.
template <typename Base, typename T>
class StreamCreatingAlgorithm : public Base
{
public:
	Stream* stream() const override { return m_stream; }

	void configure(const Properties* properties) override
	{
		if (properties)
			m_settings.configure(*properties, m_stream);
	}

	void configuration(Properties* properties) const override
	{
		if (properties)
			m_settings.configuration(*properties, m_stream);
	}

protected:
	StreamCreatingAlgorithm(bool open, bool start)
		: m_settings(open, start)
	{}

	enum class StartCall
	{
		Synchronous,
		Asynchronous
	};

	/// Configures the current stream, then opens and starts it as the settings say.
	/// Exceptions of the stream reach the caller.
	void configureOpenAndStart(StartCall startCall)
	{
		m_settings.applyTo(*m_stream);
		if (!m_settings.open())
		{
			this->setStatus(Algorithm::Success);
			return;
		}
		bool opened = m_stream->openAsync().get();
		if (!m_settings.start() || !opened)
		{
			this->setStatus(opened && !m_settings.start() ? Algorithm::Success : Algorithm::Error);
			return;
		}
		bool started = startCall == StartCall::Synchronous ? m_stream->start() : m_stream->startAsync().get();
		this->setStatus(started ? Algorithm::Success : Algorithm::Error);
	}

	~StreamCreatingAlgorithm() override { discardStream(); }

	/// The algorithm owns its stream until the host takes it as output; a stream
	/// that was never handed out (a failure, a second compute) is destroyed here.
	void discardStream()
	{
		if (!this->streamHandedOut())
			delete m_stream;
		m_stream = nullptr;
		this->setStreamHandedOut(false);
	}

	void reportFailure(const std::string& category, const std::exception& e)
	{
		Log::log(Log::Error, category, std::string("Could not instantiate a new Stream: ") + e.what(), "", -1);
		discardStream();
		this->setStatus(Algorithm::Error);
	}

	T* m_stream = nullptr;

private:
	StreamCreationSettings m_settings;
};

/// Makes a stream of type T from the algorithm's input data, configures it,
/// opens it and (by default) starts it. The host takes the stream as the
/// algorithm's output.
template <typename T, bool fromInputs, bool openByDefault, bool startByDefault>
class CreateStreamAlgorithm : public StreamCreatingAlgorithm<StreamAlgorithm, T>
{
public:
	explicit CreateStreamAlgorithm(const DataList& inputs)
		: StreamCreatingAlgorithm<StreamAlgorithm, T>(openByDefault, startByDefault)
		, m_inputs(inputs)
	{}

	void resetStream() override { this->discardStream(); }

	void compute() override
	{
		try
		{
			this->discardStream();
			DataList inputs = m_inputs;
			this->m_stream = new T(inputs, StreamCreationName<T>::value);
			this->configureOpenAndStart(StreamCreatingAlgorithm<StreamAlgorithm, T>::StartCall::Synchronous);
		}
		catch (const std::exception& e)
		{
			this->reportFailure("", e);
		}
	}

private:
	DataList m_inputs;
};

/// Makes a stream of type T from nothing (an input device), as an IO algorithm.
template <typename T, bool openByDefault, bool startByDefault>
class CreateStreamIoAlgorithm : public StreamCreatingAlgorithm<StreamIoAlgorithm, T>
{
public:
	CreateStreamIoAlgorithm()
		: StreamCreatingAlgorithm<StreamIoAlgorithm, T>(openByDefault, startByDefault)
	{}
	void resetStream() override { this->discardStream(); }

	void compute() override { setStream(new T(StreamCreationName<T>::value)); }

	void setStream(T* stream)
	{
		try
		{
			resetStream();
			if (!stream)
			{
				this->setStatus(Algorithm::Error);
				return;
			}
			this->m_stream = stream;
			this->configureOpenAndStart(StreamCreatingAlgorithm<StreamIoAlgorithm, T>::StartCall::Asynchronous);
		}
		catch (const std::exception& e)
		{
			this->reportFailure("CreateStreamIoAlgorithm", e);
		}
	}
};

}  // namespace Kestrova
