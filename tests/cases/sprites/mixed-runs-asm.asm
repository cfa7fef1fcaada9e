* SMSQ/E sprites made by sprite-converter @VERSION@
* from mixed-runs-asm.png
* options --mode 32 --mask alpha --format asm --name mixed
sp_mixed
	dc.w	$0220,$00E0
	dc.w	12,2,0,0
	dc.l	s16p_mixed-*
	dc.l	s16m_mixed-*
	dc.l	0
s16p_mixed
	dc.b	'RLE2'
	dc.l	48
	dc.b	$FB,$00,$F8,$02,$E0,$07,$1F,$00,$FF,$FF,$FA,$00,$00,$F9,$1F,$00

s16m_mixed
	dc.b	'RLE1'
	dc.l	24
	dc.b	$F5,$FF,$FD,$00,$05,$28,$50,$78,$A0,$C8,$F0,$FF,$FF,$00
