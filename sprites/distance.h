#pragma once
// Distance tables and shape fields.
void buildSqrtTable();
