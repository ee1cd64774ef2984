#pragma once
// Enhanced data access: statements whose texts carry macros ("%Name") expanded before
// each prepare, and the datasets and field classes built on them. The chief header of the
// library: it brings them all.
#include "dbaccess/EnhFields.h"
#include "dbaccess/EnhIBDataSet.h"
#include "dbaccess/EnhQuery.h"
#include "dbaccess/MessageDlg.h"
