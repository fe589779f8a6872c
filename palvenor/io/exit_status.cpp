// The run's exit status, raised by each step that fails or gives no result.
#include "palvenor/io/exit_status.h"

static int runStatus = kStatusDone;

void RaiseExitStatus(int status) {
  if (status > runStatus) runStatus = status;
}

int RunExitStatus() { return runStatus; }

void ResetExitStatus() { runStatus = kStatusDone; }
