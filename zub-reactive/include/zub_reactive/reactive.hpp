#pragma once

// Everything of the reactive runtime in one include.

#include <zub_reactive/binding.hpp>
#include <zub_reactive/executor.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/memo.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/resource.hpp>
#include <zub_reactive/runtime.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_reactive/trigger.hpp>
